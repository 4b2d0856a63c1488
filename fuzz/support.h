// What the fuzz targets share: a scratch folder tree that is removed at
// exit, small host file helpers, and a check that stops the run on a broken
// promise so that libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the temporary directory, removed when the process ends.
std::string ScratchFolder();
void MakeFolder(const std::string& path);
void RemoveTree(const std::string& path);
// Empties a folder, keeping it.
void EmptyFolder(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);
bool ReadHostFile(const std::string& path, std::string& bytes);
// Every entry below a folder, sorted, as its kind and its relative path:
// "f PATH" a plain file, "d PATH" a folder, "l PATH" a link, "o PATH" other.
std::vector<std::string> ListTree(const std::string& path);
// The tools and the program print what they do; the fuzz runs do not need it.
void QuietStandardOutput();
// A fresh scratch folder as drive C: of the DOS view, started; its host path.
std::string StartScratchDrive();
// The same for a run of the program's own screens: the headless console, with
// no key script and no screen dumps.
std::string StartHeadlessScratchDrive();
// Stops the run with a message when a promise does not hold.
void Require(bool holds, const std::string& what);
