// Restarts or shuts down the computer through systemd-logind on the system bus (the teacher's
// restart and shut-down commands). Asks for an orderly end: programs are told and may save.
#pragma once

class PowerService {
  public:
    virtual ~PowerService() = default;
    // True when logind took the request.
    virtual bool Reboot() = 0;
    virtual bool PowerOff() = 0;
};

class LogindPowerService : public PowerService {
  public:
    bool Reboot() override;
    bool PowerOff() override;

  private:
    static bool Call(const char* method);
};
