// The emulator option string: option and value pairs separated by single blanks.
#include "config/options.h"

// Builds the option line from left to right; stereo and volume are added only with sound on, and a
// StereoType outside 1 to 3 adds no -stereo but still gets -volume.
Text EmulatorOptions(const CartixConfig& config) {
    Text line(config.SoundOn ? "-sound 1" : "-sound 0");
    line += " -verbose " + NumberToText(config.VerboseLevel);
    line += " -video " + NumberToText(config.VideoMode);
    if (config.SoundOn) {
        switch (config.StereoType) {
            case 1: line += " -stereo mono"; break;
            case 2: line += " -stereo normal"; break;
            case 3: line += " -stereo reversed"; break;
            default: break;
        }
        line += " -volume " + NumberToText(config.Volume);
    }
    return line;
}
