// A member's file distribution on a link of its own to the test server: logging in and
// entering the classroom, and handing what arrives to the distributor as the hub and the frame
// would. The test fills the services' seams and makes the distributor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "filedist/FileDistServices.h"
#include "filedist/FileDistributor.h"
#include "server_fixture.h"

namespace filedisttest {

struct LinkedFiles {
    // Logs in with that receive protocol (noted in the settings with the login and the id the
    // server gave) and enters the classroom; false when any step failed.
    bool Join(UINT port, const std::string& login, const std::string& password,
              BYTE receiveProtocol, DWORD classroom);
    // Hands every file distribution message that arrived to the distributor; those drop
    // returns true for (a lost piece) are left out.
    void Pump(const std::function<bool(BYTE sub, const std::vector<BYTE>& body)>& drop = {});

    srvtest::Member link;
    filedist::FileDistSettings settings;
    filedist::FileDistServices services;
    std::unique_ptr<filedist::FileDistributor> distributor;
};

}  // namespace filedisttest
