// The scheme file and the picker: record layout, the list and its keys,
// defining a scheme and appending it to vgbskeme.dat in the start directory.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "schemes/scheme.h"
#include "support/unit.h"

namespace {
// A scheme whose every colour tells the scheme and the slot apart.
ColourScheme MakeScheme(const std::string& name, int number) {
    ColourScheme s;
    s.SchemeName = name;
    for (int c = 0; c < SchemeColourCount; ++c)
        s.Colours[c] = ByteHex(static_cast<std::uint8_t>(number)) + ByteHex(static_cast<std::uint8_t>(c)) + "0A";
    return s;
}

std::string RecordBytes(const ColourScheme& scheme) {
    std::uint8_t bytes[SchemeRecordSize];
    EncodeScheme(scheme, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), SchemeRecordSize);
}

ColourScheme RecordAt(const std::string& file, int number) {
    return DecodeScheme(reinterpret_cast<const std::uint8_t*>(file.data()) + (number - 1) * SchemeRecordSize);
}

// The name, then sixteen times Enter: every colour its default.
std::string DefineWithDefaults(const std::string& name) { return name + "<Enter>" + Repeated("<Enter>", 16); }

void ExpectDefaults(const ColourScheme& s, const std::string& name) {
    EXPECT_EQ(s.SchemeName, name);
    const char* const want[4] = {"FFFFFF", "B0B0B0", "606060", "000000"};
    for (int c = 0; c < SchemeColourCount; ++c) EXPECT_EQ(s.Colours[c], want[c % 4]) << "colour " << c;
}

// What a dump of the picker shows: the entry on the first row and the
// highlighted row.
struct ListView {
    std::string Top;
    int Row = 0;
    std::string Current;
    bool operator==(const ListView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ListView& v) {
    return os << v.Top << " on top, " << v.Current << " on row " << v.Row;
}

ListView ViewOf(const ScreenDump& dump) {
    ListView v;
    auto name = [&](int row) {
        std::string s = dump.Cells(row, 4, 28);
        return s.erase(s.find_last_not_of(' ') + 1);
    };
    v.Top = name(3);
    for (int row = 1; row <= 11; ++row)
        if (dump.Attr(4, row + 2) == 0x1E) {
            v.Row = row;
            v.Current = name(row + 2);
        }
    return v;
}

class SchemePicker : public DosTest {
protected:
    std::string Log;

    void WriteSchemes(int n, const std::string& tail = "") {
        std::string file;
        for (int k = 1; k <= n; ++k) file += RecordBytes(MakeScheme("S" + std::to_string(k), k));
        Tree.Write('C', "vgbskeme.dat", file + tail);
    }
    // Starts the console with a screen dump before every key.
    void StartLogged(const std::string& keys) {
        StartOn(keys);
        Log = Tree.Root + "/screens.log";
        setenv("CARTIX_SCREEN_LOG", Log.c_str(), 1);
        ConsoleStart();
    }
    std::vector<ScreenDump> Screens() const { return ParseDumpLog(ReadHostFile(Log)); }
};
}  // namespace

TEST(SchemeRecord, FieldsSitAtTheirOffsets) {
    ColourScheme s = MakeScheme("Mine", 7);
    s.Colours[15] = "ABC";
    std::string bytes = RecordBytes(s);
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x04Mine"));
    EXPECT_EQ(bytes.substr(5, 251), std::string(251, '\0'));
    EXPECT_EQ(bytes.substr(256, 7), std::string("\x06") + "07000A");
    EXPECT_EQ(bytes.substr(263, 7), std::string("\x06") + "07010A");
    EXPECT_EQ(bytes.substr(354, 7), std::string("\x06") + "070E0A");
    EXPECT_EQ(bytes.substr(361, 7),
              std::string("\x03"
                          "ABC\0\0\0",
                          7));

    ColourScheme back = DecodeScheme(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(RecordBytes(back), bytes);

    // A length byte beyond its field reads no further than the field.
    bytes[263] = 9;
    back = DecodeScheme(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(back.Colours[1], "07010A");
    EXPECT_EQ(back.Colours[2], "07020A");
}

TEST(SchemeRecord, TheFileLiesInTheStartDirectory) {
    EXPECT_EQ(SchemeFileName("C:\\GAMES"), "C:\\GAMES\\vgbskeme.dat");
    EXPECT_EQ(SchemeFileName("C:\\"), "C:\\vgbskeme.dat");
}

TEST_F(SchemePicker, WithoutAFileOnlyEnterYourOwnAndTheFirstSchemeCreatesIt) {
    StartLogged("<Enter>" + DefineWithDefaults("Mine") + "<Enter>");
    PickScheme(CurrentScheme, "C:\\");

    std::vector<ScreenDump> screens = Screens();
    ASSERT_FALSE(screens.empty());
    const ScreenDump& first = screens.front();
    EXPECT_EQ(first.Row(1).substr(0, 29), "Pick a scheme, any scheme ...");
    EXPECT_EQ(first.Cells(2, 1, 13), "\u2502  Scheme   \u2502");
    EXPECT_EQ(ViewOf(first), (ListView{"Enter your own", 1, "Enter your own"}));
    EXPECT_EQ(first.Cells(4, 4, 28), std::string(28, ' '));

    // The new scheme stands above "Enter your own", with the cursor on it.
    const ScreenDump& last = screens.back();
    EXPECT_EQ(ViewOf(last), (ListView{"Mine", 1, "Mine"}));
    EXPECT_EQ(last.Cells(4, 4, 14), "Enter your own");
    EXPECT_EQ(last.Attr(4, 4), 0x07);

    std::string file = Tree.Read('C', "vgbskeme.dat");
    ASSERT_EQ(file.size(), 368u);
    ExpectDefaults(RecordAt(file, 1), "Mine");
    EXPECT_EQ(RecordBytes(CurrentScheme), file);
}

TEST_F(SchemePicker, TwelveEntriesScrollAndOnlyArrowAndPageKeysMove) {
    WriteSchemes(11);
    struct Step {
        std::string Key;
        ListView After;
    };
    const Step steps[] = {
        {"<Down>", {"S1", 2, "S2"}},
        {Repeated("<Down>", 9), {"S1", 11, "S11"}},
        {"<Down>", {"S2", 11, "Enter your own"}},  // from the eleventh row the list scrolls by one
        {"<Down>", {"S2", 11, "Enter your own"}},  // on the last entry nothing happens
        {"<PgUp>", {"S1", 1, "S1"}},  // close to the top: the first entry
        {"HPQIhp", {"S1", 1, "S1"}},  // plain letters do not move the list
        {"<Up>", {"S1", 1, "S1"}},
        {"<PgDn>", {"S11", 1, "S11"}},  // ten entries on
        {"<PgDn>", {"S11", 2, "Enter your own"}},  // close to the end: the last entry
        {"<PgDn>", {"S11", 2, "Enter your own"}},
        {"<PgUp>", {"S1", 2, "S2"}},
        {"<Down><Down><Down>", {"S1", 5, "S5"}},
        // The last entry lies beyond the rows shown: it comes onto the bottom row.
        {"<PgDn>", {"S2", 11, "Enter your own"}},
        {"<Up>", {"S2", 10, "S11"}},
    };
    std::string keys;
    for (const Step& s : steps) keys += s.Key;
    StartLogged(keys + "<Enter>");
    PickScheme(CurrentScheme, "C:\\");

    std::vector<ScreenDump> screens = Screens();
    std::size_t at = 0;
    for (const Step& s : steps) {
        // One dump before each key; the dump after a step's last key shows it.
        for (std::size_t i = 0; i < s.Key.size();) {
            i = s.Key[i] == '<' ? s.Key.find('>', i) + 1 : i + 1;
            ++at;
        }
        ASSERT_LT(at, screens.size());
        EXPECT_EQ(ViewOf(screens[at]), s.After) << "after " << s.Key;
    }
    // Picked while scrolled: exactly the eleventh record.
    EXPECT_EQ(RecordBytes(CurrentScheme), RecordBytes(MakeScheme("S11", 11)));
    EXPECT_EQ(screens.back().Cells(4, 4, 3), "S3 ");
}

TEST_F(SchemePicker, EveryStoredSchemeIsOffered) {
    WriteSchemes(25);
    StartOn("<PgDn><PgDn><Down><Down><Down><Down><Enter>");
    PickScheme(CurrentScheme, "C:\\");
    EXPECT_EQ(RecordBytes(CurrentScheme), RecordBytes(MakeScheme("S25", 25)));
    EXPECT_EQ(ScreenRow(3).substr(3, 3), "S21");
    EXPECT_EQ(ScreenRow(8).substr(3, 14), "Enter your own");
}

TEST_F(SchemePicker, ANewSchemeGoesOnTheRecordBoundaryInTheStartDirectory) {
    Tree.MakeDir('C', "SCHEMES");
    Tree.MakeDir('C', "OTHER");
    std::string stored = RecordBytes(MakeScheme("S1", 1)) + RecordBytes(MakeScheme("S2", 2));
    // A remnant shorter than a record is no scheme and is written over.
    Tree.Write('C', "SCHEMES/vgbskeme.dat", stored + std::string(100, 'x'));
    StartOn("<Down><Down><Enter>" + DefineWithDefaults("New") + "<Enter>");
    ASSERT_EQ(ChDir("C:\\OTHER"), DosOk);
    PickScheme(CurrentScheme, "C:\\SCHEMES");

    std::string file = Tree.Read('C', "SCHEMES/vgbskeme.dat");
    ASSERT_EQ(file.size(), 3u * 368u);
    EXPECT_EQ(file.substr(0, 736), stored);
    ExpectDefaults(RecordAt(file, 3), "New");
    EXPECT_EQ(RecordBytes(CurrentScheme), file.substr(736));
    EXPECT_FALSE(Tree.Exists('C', "OTHER/vgbskeme.dat"));
}

TEST_F(SchemePicker, AFileThatCannotBeWrittenStopsTheProgram) {
    WriteSchemes(1);
    const std::string host = Tree.Host('C', "vgbskeme.dat");
    ASSERT_EQ(chmod(host.c_str(), 0444), 0);
    StartOn(DefineWithDefaults("New"));
    try {
        DefineScheme("C:\\");
        FAIL() << "no I/O error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code, ErrAccessDenied);
    }
    EXPECT_EQ(Tree.Read('C', "vgbskeme.dat"), RecordBytes(MakeScheme("S1", 1)));
}
