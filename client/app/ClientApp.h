// Start-up of the client program: command line, settings, language, the hub, the login
// dialog, and what runs after a successful login.
#pragma once

#include <functional>

class CNetHub;

// Called after a successful login, until the main frame exists (the classroom selection).
// Without one, a small window tells that the member is logged in; closing it logs out.
void SetAfterLoginHook(std::function<void()> hook);

// A server-message handler for the hub until the full one is installed: the login reply, and
// the lost connection (links closed, then onLost on the user-interface thread).
void InstallLoginHandler(CNetHub& hub, std::function<void()> onLost);

// With the environment variable QUORVEL_TEST_EXIT_AFTER_LOGIN set, the program prints each
// connect result ("login result N: text") and ends after the first: logged out with 0 on
// success, with the result code otherwise. For tests that drive the real program.
inline constexpr char kTestExitAfterLoginEnv[] = "QUORVEL_TEST_EXIT_AFTER_LOGIN";

// The whole program; the process exit code.
int RunClient(int argc, char** argv);
