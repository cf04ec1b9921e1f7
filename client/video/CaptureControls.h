// The adjustable settings of a capture device (brightness, contrast, white balance...), read
// and written through one small interface: the V4L2 one talks to the open device with
// VIDIOC_QUERYCTRL / VIDIOC_QUERYMENU / VIDIOC_G_CTRL / VIDIOC_S_CTRL; CVideoCapture owns it
// while the device is open and filters what may be changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CaptureControl {
    enum class Kind { Integer, Boolean, Menu, Other };
    uint32_t id = 0;
    std::string name;
    Kind kind = Kind::Other;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    bool disabled = false;
    bool readOnly = false;
    // Menu controls: the item's value and its name, for the items the driver names.
    std::vector<std::pair<int, std::string>> items;
};

class CaptureControls {
  public:
    virtual ~CaptureControls() = default;
    // Every control the device reports, with its current value.
    virtual std::vector<CaptureControl> Query() const = 0;
    virtual bool Set(uint32_t id, int value) = 0;
};

// The controls of an open V4L2 device (the descriptor stays the caller's).
std::unique_ptr<CaptureControls> MakeV4l2Controls(int fd);
