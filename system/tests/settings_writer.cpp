// Test helper: writes the keys argv[2]/0 .. argv[2]/(argv[3]-1) into the INI file argv[1], one
// write each, as the controller writes its settings, taking argv[4] milliseconds over each
// (between the reading of the file and its replacement). Exits with 1 on the first failed write.

#include "system/config.h"

#include <QSettings>
#include <QString>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString group = QString::fromLocal8Bit(argv[2]);
    const int count = std::stoi(argv[3]);
    const std::chrono::milliseconds hold(std::stoi(argv[4]));
    for (int i = 0; i < count; ++i) {
        const SharedFileResult written = writeSettingsFile(path, [&](QSettings& settings) {
            settings.setValue(group + "/" + QString::number(i), i);
            std::this_thread::sleep_for(hold);
        });
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
    }
    return 0;
}
