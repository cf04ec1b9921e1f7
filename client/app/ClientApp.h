// Start-up of the client program: command line, settings, language, the hub, the login
// dialog, and what runs after a successful login.
#pragma once

#include <functional>

class CSysParam;

// Writes what is kept between runs: the configuration file, the login history and, once a
// member id is known, the member's own profile. Every end of the program runs it.
void SaveSettingsAtExit(CSysParam& p);

// With the environment variable QUORVEL_TEST_EXIT_AFTER_LOGIN set, the program prints each
// connect result ("login result N: text") and ends after the first: logged out with 0 on
// success, with the result code otherwise. For tests that drive the real program.
inline constexpr char kTestExitAfterLoginEnv[] = "QUORVEL_TEST_EXIT_AFTER_LOGIN";
// With QUORVEL_TEST_PRINT_STATE set, every state the main frame shows is also printed
// ("state: ..."), so that tests can follow a running program.
inline constexpr char kTestPrintStateEnv[] = "QUORVEL_TEST_PRINT_STATE";
// Benchmarks: the frame prints how late each tick of its connection watch (timer 1) came.
inline constexpr char kTestTimerLatenessEnv[] = "QUORVEL_TEST_TIMER_LATENESS";

// The whole program; the process exit code.
int RunClient(int argc, char** argv);
