// The first-run questionnaire: sound, verbose level, video mode, stereo type
// and volume asked one by one, the program paths set, and the record saved.
#include "config/questionnaire.h"

#include <string>

#include "config/search.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/keys.h"
#include "progress/progress.h"
#include "progress/state.h"
#include "textui/coded.h"
#include "textui/keyboard.h"

namespace {
// Reads keys until one of `accepted` arrives; the others are ignored.
char ReadChoice(std::string_view accepted) {
    while (true) {
        char key = static_cast<char>(ReadWholeKey());
        if (accepted.find(key) != std::string_view::npos) return key;
    }
}

// The prompt of a choice, the keyboard emptied so that only a key pressed
// after it answers, and the digit echoed.
int AskDigit(std::string_view accepted) {
    WriteCoded("|09Choice |14- ");
    FlushKeyboard();
    char digit = ReadChoice(accepted);
    WriteCodedLine(std::string(1, digit));
    return digit - '0';
}

bool AskSound() {
    WriteCoded("|14** |09Do you want sound? ");
    char answer;
    do {
        answer = UpperCase(std::string(1, static_cast<char>(ReadWholeKey()))).At(1);
    } while (answer != 'Y' && answer != 'N');
    WriteCodedLine(std::string(1, answer));
    WriteCodedLine("");
    return answer == 'Y';
}

std::int16_t AskVolume() {
    WriteCoded("|14** |09Stereo volume |14(0..15 - |09Only on SBPro|14/16) - ");
    int x = WhereX(), y = WhereY();
    std::int16_t volume;
    do {
        // Blanks out the previous answer and leaves the cursor where it began.
        GotoXY(x, y);
        WriteCoded("    \b\b\b\b");
        std::string typed = ReadLine();
        volume = TextToNumber(typed);
        // On the last row the answer's line end scrolls the screen; the noted
        // place moves up with the prompt, so the next answer is typed there.
        int unscrolledRow = y + (x - 1 + static_cast<int>(typed.size())) / ScreenColumns + 1;
        y -= unscrolledRow - WhereY();
    } while (volume < 0 || volume > 15);
    WriteCodedLine("");
    return volume;
}

// A vgb-dos.exe along the DOS PATH, by its full name, or the empty text.
Text EmulatorAlongPath() {
    for (const std::string& candidate : DosPathCandidates("vgb-dos.exe"))
        if (DosIsFile(candidate)) return ExpandFileName(candidate);
    return Text();
}
}  // namespace

void SetDefaultPaths(CartixConfig& config) {
    Text emulator = EmulatorAlongPath();
    config.PkzipPath = "c:\\util\\pkzip.exe";
    config.PkunzipPath = "c:\\util\\pkunzip.exe";
    config.EmulatorPath = emulator.Empty() ? Text("c:\\util\\vgb-dos.exe") : emulator;
}

void AskConfig(CartixConfig& config) {
    config.SoundOn = AskSound();

    WriteCodedLine("|14** |09Verbose level");
    WriteCodedLine("   |140|09 - Silent           |141|09 - Startup messages");
    WriteCodedLine("   |142|09 - Illegal writes   |144|09 - Illegal CPU ops");
    WriteCodedLine("   |148|09 - Bank switching   -Taken from VGB.DOC");
    WriteCodedLine("|14/* 1-8 |09give you sometimes useless data when starting");
    WriteCodedLine("|140 |09skips all that |14(|09I use|14) */");
    config.VerboseLevel = static_cast<std::uint8_t>(AskDigit("01248"));
    WriteCodedLine("");

    WriteCodedLine("|14** |09Video Mode");
    WriteCodedLine("|14   0 - 320|09x200 |15with |09title screen |141 - 320|09x200 without title screen");
    WriteCodedLine("|14   2 - 360|09x144 full screen mode  |143 - 180|09x144 full screen mode");
    config.VideoMode = static_cast<std::uint8_t>(AskDigit("0123"));
    WriteCodedLine("");

    WriteCodedLine("|14** |09Stereo |15Type");
    WriteCodedLine("   |141) |09mono");
    WriteCodedLine("   |142) |09normal");
    WriteCodedLine("   |143) |09reversed");
    config.StereoType = static_cast<std::uint8_t>(AskDigit("123"));

    config.Volume = AskVolume();

    WriteCodedLine("|09Scanning for |15vgb-dos.exe |09...");
    WriteTextLine(DosGetEnv("PATH"));
    WriteTextLine("hello");
    SetDefaultPaths(config);
    WriteTextLine(NumberToText(ReportedFreeMemory()).View());
    WriteConfig(config);
    State.ConfigFound = true;
}
