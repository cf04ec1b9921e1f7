// links: QvApp
// The system setting sheet's opening time: making the sheet with the machine's device lists
// (ALSA's playback and capture devices, the cameras) on the interface thread, showing it and
// letting it paint. Reference of the same run: a plain dialog with six empty tabs made, shown
// and painted the same way. Run under Xvfb (or QT_QPA_PLATFORM=offscreen).
// Usage: bench_settings_sheet [rounds (20)]
#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/CPSConfig.h"
#include "bench_report.h"
#include "config/SystemSettings.h"
#include "media/SoundDevice.h"
#include "protocol/UserRecord.h"
#include "video/CVideoCapture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchrep::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<double> sheet, plain, devices;
    for (int i = 0; i < rounds; ++i) {
        {
            const auto start = Clock::now();
            SheetOptions options;
            options.role = kRoleTeacher;
            options.teacherSide = true;
            const auto enumStart = Clock::now();
            for (const std::string& path : ListCaptureDevices())
                options.devices.captureDrivers.push_back(path);
            options.devices.playDevices = AlsaDeviceNames(false);
            options.devices.recordDevices = AlsaDeviceNames(true);
            devices.push_back(Ms(enumStart));
            SystemSettings values;
            CPSConfig dialog(values, options);
            dialog.show();
            dialog.repaint();
            QApplication::processEvents();
            sheet.push_back(Ms(start));
        }
        {
            const auto start = Clock::now();
            QDialog dialog;
            auto* tabs = new QTabWidget(&dialog);
            (new QVBoxLayout(&dialog))->addWidget(tabs);
            for (int t = 0; t < 6; ++t)
                tabs->addTab(new QWidget(tabs), QString("Page %1").arg(t));
            dialog.show();
            dialog.repaint();
            QApplication::processEvents();
            plain.push_back(Ms(start));
        }
    }
    std::printf(
        "setting sheet opened (median of %d): %.1f ms (device lists %.1f ms) (reference, an "
        "empty six-tab dialog: %.1f ms) (target well under 300 ms)\n",
        rounds, Median(sheet), Median(devices), Median(plain));
    return 0;
}
