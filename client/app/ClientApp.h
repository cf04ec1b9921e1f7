// Start-up of the client program: command line, settings, language, the hub, the login
// dialog, and what runs after a successful login.
#pragma once

#include <functional>

// After a successful login, until the main frame exists, a small window tells that the
// member is logged in (closing it logs out) and the classroom selection opens; a hook set here
// runs instead of the selection.
void SetAfterLoginHook(std::function<void()> hook);

// With the environment variable QUORVEL_TEST_EXIT_AFTER_LOGIN set, the program prints each
// connect result ("login result N: text") and ends after the first: logged out with 0 on
// success, with the result code otherwise. For tests that drive the real program.
inline constexpr char kTestExitAfterLoginEnv[] = "QUORVEL_TEST_EXIT_AFTER_LOGIN";
// With QUORVEL_TEST_PRINT_STATE set, every state the session window shows is also printed
// ("state: ..."), so that tests can follow a running program.
inline constexpr char kTestPrintStateEnv[] = "QUORVEL_TEST_PRINT_STATE";

// The whole program; the process exit code.
int RunClient(int argc, char** argv);
