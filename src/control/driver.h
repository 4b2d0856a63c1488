// The program driver: start-up (with the direct run), the main loop and
// shutdown.
#pragma once

#include <string>
#include <vector>

// Sets up the DOS view for the program started as `programHostPath` (its
// argv[0]); false with the message when it cannot. With createNothing a
// missing per-user tree is reported instead of created (`treeMissing` then
// says whether that is why), as the set-up check needs it.
bool SetUpDosView(const std::string& programHostPath, std::string& message, bool createNothing = false,
                  bool* treeMissing = nullptr);
// Makes the games folder current as the start does before the first build:
// drive D: first, then \GAMEBOY\GAMES on whatever drive is current. Either
// step may fail; the browser then opens wherever that leaves it.
void EnterGamesFolder();

void StartUp(const std::vector<std::string>& arguments);
void DirectRun(const std::string& argument);
void MainLoop();
void ShutDown();
// The whole run; returns the exit code of a normal end.
int RunProgram(const std::vector<std::string>& arguments);
// Puts every part's state back as at program start, the catalogue released
// and the mouse layer's and the runner's own state included, so that a test
// can start clean.
void ResetProgramState();
