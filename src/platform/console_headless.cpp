// The headless console for tests: keys and mouse actions come from a key
// script (CARTIX_KEYS or CARTIX_KEYS_FILE), the screen goes to dump files
// (CARTIX_SCREEN at exit, CARTIX_SCREEN_LOG before each scripted key and at
// each <Snap>). Keys are typed at the moments a user at the keyboard would
// be seen to type them: when the program waits for a key, or polls twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

// Turns the whole key script into a list of items at start, then hands them out when the program
// waits for a key, polls the keyboard or reads the mouse. HeadlessWaitKey, HeadlessLook and
// HeadlessMouseRead decide when an item is due, and TakeNext delivers it through TypeKeys or the
// mouse reports. A log dump is written before its input is passed on, so it shows the screen that
// input answers. The script's position lives in the one Headless record, and dumps are built in
// one shared buffer. A program that still wants a key after the last item is ended with exit code
// 125.
enum class ItemKind { Key, Click, Move, Snap, Burst };

// Kind decides which fields count: Bytes for a key, Column and Row for a click or move, Keys for a
// burst. The others keep their defaults.
struct ScriptItem {
    ItemKind Kind = ItemKind::Key;
    std::string Token;  // as written in the script
    std::vector<std::uint8_t> Bytes;  // a key: one character, or 0 and a scan code
    int Column = 0, Row = 0;  // a mouse item
    std::vector<ScriptItem> Keys;  // a burst
};

// Next is the index of the first item not yet taken; taken items stay in the vector, so references
// to them hold until HeadlessStop. The paths are fixed arrays, so the signal handler can use them
// without allocating.
struct HeadlessRecord {
    std::vector<ScriptItem> Items;
    std::size_t Next = 0;
    int KeysLogged = 0;
    int Snaps = 0;
    int LooksWithMouseWaiting = 0;
    bool FinalDumpWritten = false;
    char ScreenPath[4096] = {};
    char LogPath[4096] = {};
};

HeadlessRecord Headless;

// A polling loop that never reads the mouse lets a waiting mouse item go
// after this many looks, so the script goes on (or ends) instead of hanging.
constexpr int MouseItemPatience = 1000;

// One dump, built without allocating so that a signal handler can use it.
char DumpBuffer[32768];

// Returns the new end of the dump, which the caller passes to the next append. The terminating
// null is not copied; only the length marks the end.
std::size_t Append(std::size_t n, const char* text) {
    std::size_t len = std::strlen(text);
    std::memcpy(DumpBuffer + n, text, len);
    return n + len;
}

std::size_t AppendNumber(std::size_t n, int value) {
    char digits[16];
    int count = 0;
    bool negative = value < 0;
    // Negating as unsigned also works for the smallest int: -2147483648 becomes 2147483648, which
    // an int cannot hold.
    unsigned v = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits come out lowest first and are copied back in reverse. The body runs at least once, so
    // zero prints as "0".
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) DumpBuffer[n++] = '-';
    while (count) DumpBuffer[n++] = digits[--count];
    return n;
}

// Starts at offset n, so that a heading can stand before the dump. A cell of 0x1F41 gives "A" in
// the screen part and "1F" in the attributes part.
std::size_t FormatDump(std::size_t n) {
    static const char Hex[] = "0123456789ABCDEF";
    n = Append(n, "screen\n");
    for (int y = 0; y < ScreenRows; ++y) {
        for (int x = 0; x < ScreenColumns; ++x)
            n += EncodeUtf8(Cp437Glyph(static_cast<std::uint8_t>(Console.Cells[y][x] & 0xFF)), DumpBuffer + n);
        DumpBuffer[n++] = '\n';
    }
    n = Append(n, "attributes\n");
    for (int y = 0; y < ScreenRows; ++y) {
        for (int x = 0; x < ScreenColumns; ++x) {
            int a = Console.Cells[y][x] >> 8;
            DumpBuffer[n++] = Hex[a >> 4];
            DumpBuffer[n++] = Hex[a & 15];
        }
        DumpBuffer[n++] = '\n';
    }
    n = AppendNumber(Append(n, "cursor "), Console.CursorX);
    n = AppendNumber(Append(n, " "), Console.CursorY);
    n = AppendNumber(Append(n, "\nwindow "), Console.WindowX1);
    n = AppendNumber(Append(n, " "), Console.WindowY1);
    n = AppendNumber(Append(n, " "), Console.WindowX2);
    n = AppendNumber(Append(n, " "), Console.WindowY2);
    // The blink bit is left out of the background: attributes 0x1F and 0x9F both print "colours 15
    // 1".
    n = AppendNumber(Append(n, "\ncolours "), Console.Attribute & 0x0F);
    n = AppendNumber(Append(n, " "), (Console.Attribute >> 4) & 0x07);
    n = Append(n, MousePointerShown() ? "\nmouse shown " : "\nmouse hidden ");
    n = AppendNumber(n, Console.MouseColumn);
    n = AppendNumber(Append(n, " "), Console.MouseRow);
    n = AppendNumber(Append(n, "\nbeeps "), Console.Beeps);
    return Append(n, "\n");
}

// The caller's flags choose between appending and starting the file afresh. A file that cannot be
// opened is passed over silently.
void WriteAll(const char* path, int flags, std::size_t length) {
    int fd = open(path, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < length) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // error ends the dump there.
        ssize_t w = write(fd, DumpBuffer + done, length - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    close(fd);
}

// Does nothing without a log path. The log is only ever appended to, so dumps from an earlier run
// stay in the file.
void LogDump(const std::string& heading) {
    if (!Headless.LogPath[0]) return;
    std::size_t n = Append(0, heading.c_str());
    n = FormatDump(Append(n, "\n"));
    WriteAll(Headless.LogPath, O_APPEND, n);
}

// A script that cannot be read or parsed; HeadlessStart reports it.
struct KeyScriptError {
    std::string Why;
};

// Throws instead of exiting, so that CheckKeyScript can return the reason while HeadlessStart ends
// the program with it.
[[noreturn]] void ScriptError(const std::string& why) { throw KeyScriptError{why}; }

int ScriptNumber(const std::string& text, int low, int high, const std::string& token) {
    // At most four digits and no sign, so stoi below can neither fail nor overflow.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        ScriptError("bad number in " + token);
    int v = std::stoi(text);
    if (v < low || v > high) ScriptError("number out of range in " + token);
    return v;
}

ScriptItem KeyItem(std::string token, const DosKey& key) {
    ScriptItem item;
    item.Token = std::move(token);
    item.Bytes.assign(key.Bytes, key.Bytes + key.Count);
    return item;
}

// One "<...>" token, its name being the text between the brackets.
ScriptItem ParseToken(const std::string& token, const std::string& name) {
    DosKey key = KeyOfScriptName(name.c_str());
    if (key.Count) return KeyItem(token, key);
    std::istringstream words(name);
    std::string word, a, b, extra;
    // Words that are missing stay empty, so the tests below count arguments by emptiness: "<Char
    // 65>" has a but not b, and "<Click 10 5 1>" is refused because extra is filled.
    words >> word >> a >> b >> extra;
    if (word == "Char" && !a.empty() && b.empty())
        return KeyItem(token, CharacterKey(static_cast<std::uint8_t>(ScriptNumber(a, 0, 255, token))));
    if ((word == "Click" || word == "Move") && !b.empty() && extra.empty()) {
        ScriptItem item;
        item.Kind = word == "Click" ? ItemKind::Click : ItemKind::Move;
        item.Token = token;
        item.Column = ScriptNumber(a, 0, ScreenColumns - 1, token);
        item.Row = ScriptNumber(b, 0, ScreenRows - 1, token);
        return item;
    }
    if (name == "Snap") {
        ScriptItem item;
        item.Kind = ItemKind::Snap;
        item.Token = token;
        return item;
    }
    ScriptError("unknown token " + token);
}

std::vector<ScriptItem> ParseScript(const std::string& raw) {
    std::string script;
    // Line breaks go first, so a script may be folded anywhere, even inside a token, and a break
    // never types a key.
    for (char c : raw)
        if (c != '\n' && c != '\r') script += c;
    std::vector<ScriptItem> items;
    // Points into items, which stays valid because nothing is added to items while a burst is
    // open: keys go to the burst itself and a nested burst is refused.
    ScriptItem* burst = nullptr;
    for (std::size_t i = 0; i < script.size();) {
        // Each byte outside a token is a key of its own. A literal "<" has to be written as "<Char
        // 60>".
        if (script[i] != '<') {
            (burst ? burst->Keys : items)
                .push_back(KeyItem(std::string(1, script[i]), CharacterKey(static_cast<std::uint8_t>(script[i]))));
            ++i;
            continue;
        }
        std::size_t close = script.find('>', i);
        if (close == std::string::npos) ScriptError("unclosed token at \"" + script.substr(i, 20) + "\"");
        std::string token = script.substr(i, close - i + 1), name = script.substr(i + 1, close - i - 1);
        i = close + 1;
        if (name == "Burst") {
            if (burst) ScriptError("<Burst> inside a burst");
            items.push_back(ScriptItem{ItemKind::Burst, token, {}, 0, 0, {}});
            burst = &items.back();
            continue;
        }
        if (name == "/Burst") {
            if (!burst) ScriptError("</Burst> without <Burst>");
            burst = nullptr;
            continue;
        }
        ScriptItem item = ParseToken(token, name);
        if (burst && item.Kind != ItemKind::Key) ScriptError(token + " inside a burst");
        (burst ? burst->Keys : items).push_back(std::move(item));
    }
    if (burst) ScriptError("<Burst> without </Burst>");
    return items;
}

// A non-empty CARTIX_KEYS_FILE wins over CARTIX_KEYS. With neither set the script is empty, and
// the first wait for a key ends the program.
std::string ReadScript() {
    const char* file = std::getenv("CARTIX_KEYS_FILE");
    if (file && *file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) ScriptError(std::string("cannot read ") + file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const char* keys = std::getenv("CARTIX_KEYS");
    return keys ? keys : "";
}

bool IsMouse(const ScriptItem& item) { return item.Kind == ItemKind::Click || item.Kind == ItemKind::Move; }

// Without a mouse driver, mouse items are passed over when reached.
const ScriptItem* Peek() {
    while (Headless.Next < Headless.Items.size() && !Console.MouseAvailable && IsMouse(Headless.Items[Headless.Next]))
        ++Headless.Next;
    return Headless.Next < Headless.Items.size() ? &Headless.Items[Headless.Next] : nullptr;
}

// The first item after any snaps, without taking anything.
const ScriptItem* PeekPastSnaps() {
    Peek();
    for (std::size_t j = Headless.Next; j < Headless.Items.size(); ++j) {
        const ScriptItem& item = Headless.Items[j];
        if (item.Kind == ItemKind::Snap) continue;
        // Peek stops at a snap, so mouse items behind it are still in the list. Without a driver,
        // a snap, a click and the key "a" yield "a" here.
        if (!Console.MouseAvailable && IsMouse(item)) continue;
        return &item;
    }
    return nullptr;
}

void TakeSnaps() {
    // Peek is asked again after each snap because a mouse item between two snaps may have to be
    // passed over.
    for (const ScriptItem* item = Peek(); item && item->Kind == ItemKind::Snap; item = Peek()) {
        LogDump("=== snap " + std::to_string(++Headless.Snaps));
        ++Headless.Next;
    }
}

void TypeKey(const ScriptItem& key) {
    LogDump("=== key " + std::to_string(++Headless.KeysLogged) + " " + key.Token);
    TypeKeys(key.Bytes.data(), static_cast<int>(key.Bytes.size()));
}

// Takes the next item (after the snaps), a key, a burst or a mouse item.
void TakeNext(bool click) {
    TakeSnaps();
    const ScriptItem& item = *Peek();
    ++Headless.Next;
    if (item.Kind == ItemKind::Burst) {
        // The whole burst enters the keyboard buffer in one go, so the program finds the later
        // keys already waiting.
        for (const ScriptItem& key : item.Keys) TypeKey(key);
    } else if (item.Kind == ItemKind::Key) {
        TypeKey(item);
    } else {
        LogDump("=== key " + std::to_string(++Headless.KeysLogged) + " " + item.Token);
        ReportMouseMove(item.Column, item.Row);
        if (click && item.Kind == ItemKind::Click) ReportMouseClick();
        Headless.LooksWithMouseWaiting = 0;
    }
}

// Allocates nothing, so the signal handler uses it too.
void WriteFinalDump() {
    if (Headless.FinalDumpWritten) return;
    // Set before writing, so a signal that arrives during the dump does not start a second one in
    // the same buffer.
    Headless.FinalDumpWritten = true;
    if (Headless.ScreenPath[0]) WriteAll(Headless.ScreenPath, O_TRUNC, FormatDump(0));
}

[[noreturn]] void ScriptExhausted() {
    WriteFinalDump();
    std::fputs("cartix: key script exhausted\n", stderr);
    EndProgram(125);
}

bool HeadlessStart(bool wantMouse) {
    // A fresh record lets a console started again begin at the first item and write a final dump
    // of its own.
    Headless = HeadlessRecord{};
    try {
        Headless.Items = ParseScript(ReadScript());
    } catch (const KeyScriptError& error) {
        std::fprintf(stderr, "cartix: bad key script: %s\n", error.Why.c_str());
        std::exit(2);
    }
    const char* screen = std::getenv("CARTIX_SCREEN");
    const char* log = std::getenv("CARTIX_SCREEN_LOG");
    // An overlong path is cut to fit and still terminated. An empty variable leaves the path
    // empty, which means no dump.
    if (screen) std::snprintf(Headless.ScreenPath, sizeof Headless.ScreenPath, "%s", screen);
    if (log) std::snprintf(Headless.LogPath, sizeof Headless.LogPath, "%s", log);
    return wantMouse;
}

void HeadlessStop() {
    WriteFinalDump();
    Headless.Items.clear();
}

void HeadlessWaitKey() {
    // Snaps, mouse items and an empty burst leave the buffer empty, so items are taken until one
    // types a key.
    while (Console.Keys.empty()) {
        TakeSnaps();
        const ScriptItem* item = Peek();
        if (!item) ScriptExhausted();
        // A mouse item reached while the program waits for a key: the
        // pointer moves, and a click goes unseen.
        TakeNext(false);
    }
}

void HeadlessLook(bool second) {
    const ScriptItem* item = PeekPastSnaps();
    // A burst is typed at the first empty look; a single key waits for the second in a row.
    if (item && item->Kind == ItemKind::Burst) {
        TakeNext(false);
        return;
    }
    if (!second) return;
    for (;;) {
        item = PeekPastSnaps();
        if (!item) {
            // Snaps at the very end of the script are still logged before the program is ended.
            TakeSnaps();
            ScriptExhausted();
        }
        if (!IsMouse(*item)) {
            TakeNext(false);
            return;
        }
        // Looks 1 to 999 leave the mouse item for a mouse reading. The 1000th takes it, its click
        // unseen, and the loop goes on, so a key right behind it is typed in the same look.
        if (++Headless.LooksWithMouseWaiting < MouseItemPatience) return;
        TakeNext(false);
    }
}

void HeadlessMouseRead() {
    // Only the first reading after a keyboard poll takes an item, so a program that reads the
    // mouse several times per round does not use up several.
    if (Console.MouseReadsSincePoll != 0) return;
    const ScriptItem* item = PeekPastSnaps();
    if (item && IsMouse(*item)) TakeNext(true);
}

}  // namespace

// Parses and throws the items away without touching the Headless record, so a running script keeps
// its place. `why` is set only on failure.
bool CheckKeyScript(const std::string& raw, std::string& why) {
    try {
        ParseScript(raw);
        return true;
    } catch (const KeyScriptError& error) {
        why = error.Why;
        return false;
    }
}

// Delay does nothing, so scripted runs do not wait. Pane and ShowPane keep their null defaults:
// there is no preview pane here.
const ConsoleBackendOps HeadlessConsole = {.Start = HeadlessStart,
                                           .Stop = HeadlessStop,
                                           .Show = BackendNothing,
                                           .WaitKey = HeadlessWaitKey,
                                           .WaitKeyOverChildOutput = BackendNothing,
                                           .Look = HeadlessLook,
                                           .MouseRead = HeadlessMouseRead,
                                           .Beep = BackendNothing,
                                           .Delay = BackendNothingFor,
                                           .Suspend = BackendNothing,
                                           .Resume = BackendNothing,
                                           .RestoreOnSignal = WriteFinalDump,
                                           .CountsBeeps = true};
