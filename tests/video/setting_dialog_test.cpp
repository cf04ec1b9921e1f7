// "Video setting": the preview of the synthetic camera, and a camera already in use leaving
// "Reset" disabled after the error.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdlib>

#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "qt_spin.h"
#include "video/CVideoCapture.h"
#include "video/CVideoSettingDlg.h"

namespace {

TEST(VideoSettingDialog, PreviewsTheCameraAndRefusesABusyOne) {
    ::setenv("QV_CAMERA", "pattern", 1);
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    {
        CVideoSettingDlg dlg(176, 144, 0);
        dlg.m_bSourceDlg = true;
        ASSERT_TRUE(dlg.OpenPreview());
        auto* preview = dlg.findChild<QLabel*>("1236");
        ASSERT_NE(preview, nullptr);
        qttest::SpinUntil([&] { return !preview->pixmap().isNull(); });
        EXPECT_FALSE(preview->pixmap().isNull());
        EXPECT_EQ(preview->pixmap().size(), QSize(176, 144));
        dlg.OnReset();  // opens again
        EXPECT_TRUE(dlg.PreviewOpen());
    }
    {
        CVideoCapture busy;
        ASSERT_TRUE(busy.Create(176, 144, 0, [](std::span<const BYTE>) {}));
        CVideoSettingDlg dlg(176, 144, 0);
        EXPECT_FALSE(dlg.OpenPreview());
        QPushButton* reset = nullptr;
        for (auto* b : dlg.findChildren<QPushButton*>())
            if (b->isDefault()) reset = b;
        ASSERT_NE(reset, nullptr);
        EXPECT_FALSE(reset->isEnabled());
        ASSERT_FALSE(dialogs.MessageBoxes().empty());
        EXPECT_EQ(dialogs.MessageBoxes().back().text, "Failed to initialize the video device!");
    }
    ::unsetenv("QV_CAMERA");
}

}  // namespace
