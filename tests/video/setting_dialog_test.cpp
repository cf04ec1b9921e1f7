// "Video setting": the preview of the synthetic camera, a camera already in use leaving
// "Reset" disabled after the error, and the rows of the device's controls (over a stand-in set
// of controls, since the synthetic camera has none).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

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

using Sets = std::vector<std::pair<uint32_t, int>>;

// A device's controls as a driver reports them; every set is logged and kept.
class FakeControls : public CaptureControls {
  public:
    FakeControls(std::vector<CaptureControl> controls, Sets* log)
        : controls_(std::move(controls)), log_(log) {}
    std::vector<CaptureControl> Query() const override { return controls_; }
    bool Set(uint32_t id, int value) override {
        log_->emplace_back(id, value);
        for (CaptureControl& c : controls_)
            if (c.id == id) c.value = value;
        return true;
    }

  private:
    std::vector<CaptureControl> controls_;
    Sets* log_;
};

CaptureControl Control(uint32_t id, const char* name, CaptureControl::Kind kind, int lo, int hi,
                       int step, int byDefault, int value) {
    CaptureControl c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.minimum = lo;
    c.maximum = hi;
    c.step = step;
    c.defaultValue = byDefault;
    c.value = value;
    return c;
}

std::unique_ptr<FakeControls> WebcamControls(Sets* log) {
    using K = CaptureControl::Kind;
    std::vector<CaptureControl> list;
    list.push_back(Control(1, "Brightness", K::Integer, 0, 255, 5, 128, 100));
    list.push_back(Control(2, "White Balance, Automatic", K::Boolean, 0, 1, 1, 1, 0));
    CaptureControl menu = Control(3, "Power Line Frequency", K::Menu, 0, 2, 1, 2, 1);
    menu.items = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
    list.push_back(menu);
    CaptureControl readOnly = Control(4, "Exposure", K::Integer, 1, 5000, 1, 157, 157);
    readOnly.readOnly = true;
    list.push_back(readOnly);
    CaptureControl disabled = Control(5, "Gain", K::Integer, 0, 100, 1, 0, 0);
    disabled.disabled = true;
    list.push_back(disabled);
    list.push_back(Control(6, "Pan, Reset", K::Other, 0, 0, 1, 0, 0));
    list.push_back(Control(7, "Sharpness", K::Integer, -10, 10, 4, 2, 2));
    list.push_back(Control(8, "Zoom, Absolute", K::Integer, 0, 10, 4, 0, 0));  // 10 off the steps
    return std::make_unique<FakeControls>(std::move(list), log);
}

class VideoSettingControls : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("QV_CAMERA", "pattern", 1); }
    void TearDown() override { ::unsetenv("QV_CAMERA"); }
    Sets sets_;
};

TEST_F(VideoSettingControls, SetControlBringsTheValueIntoRangeAndOntoTheSteps) {
    CVideoCapture capture;
    ASSERT_TRUE(capture.Create(176, 144, 0, [](std::span<const BYTE>) {}));
    EXPECT_TRUE(capture.Controls().empty());  // the synthetic camera has none
    EXPECT_FALSE(capture.SetControl(1, 10));
    capture.UseControls(WebcamControls(&sets_));
    std::vector<uint32_t> ids;
    for (const CaptureControl& c : capture.Controls())
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 7, 8}));
    struct Case {
        uint32_t id;
        int asked;
        bool set;
        int given;
    } cases[] = {
        {1, 300, true, 255}, {1, -4, true, 0},    {1, 102, true, 100}, {1, 103, true, 105},
        {1, 128, true, 128}, {2, 7, true, 1},     {3, 9, true, 2},     {3, -1, true, 0},
        {7, 7, true, 6},     {7, -10, true, -10}, {7, 1, true, 2},     {8, 10, true, 8},
        {4, 200, false, 0},  {5, 1, false, 0},    {6, 0, false, 0},    {99, 1, false, 0},
    };
    for (const Case& c : cases) {
        sets_.clear();
        EXPECT_EQ(capture.SetControl(c.id, c.asked), c.set) << c.id << " " << c.asked;
        if (c.set)
            EXPECT_EQ(sets_, (Sets{{c.id, c.given}})) << c.id << " " << c.asked;
        else
            EXPECT_TRUE(sets_.empty()) << c.id << " " << c.asked;
    }
    capture.Destroy();
    EXPECT_TRUE(capture.Controls().empty());
}

TEST_F(VideoSettingControls, OneRowPerAdjustableControlSetsTheDevice) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CVideoSettingDlg dlg(176, 144, 0);
    dlg.m_bFormatDlg = true;
    ASSERT_TRUE(dlg.OpenPreview());
    ASSERT_NE(dlg.Capture(), nullptr);
    dlg.Capture()->UseControls(WebcamControls(&sets_));
    dlg.ShowControls();

    auto* slider = dlg.findChild<QSlider*>("1");
    auto* box = dlg.findChild<QCheckBox*>("2");
    auto* list = dlg.findChild<QComboBox*>("3");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(dlg.findChild<QSlider*>("7"), nullptr);
    for (const char* none : {"4", "5", "6"})
        EXPECT_EQ(dlg.findChild<QWidget*>(none), nullptr);
    QStringList labels;
    for (auto* l : dlg.findChildren<QLabel*>())
        if (l->objectName().isEmpty()) labels << l->text();
    EXPECT_TRUE(labels.contains("Brightness"));
    EXPECT_FALSE(labels.contains("Exposure"));
    EXPECT_EQ(dlg.findChildren<QPushButton*>(QRegularExpression("-default$")).size(), 5);

    // The rows show the current values and nothing is set by showing them.
    EXPECT_EQ(slider->value(), 100);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(list->currentText(), "50 Hz");
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(sets_.empty());

    slider->setValue(197);
    box->click();
    list->setCurrentIndex(2);
    EXPECT_EQ(sets_, (Sets{{1, 195}, {2, 1}, {3, 2}}));

    sets_.clear();
    for (const char* id : {"1", "2", "3"})
        dlg.findChild<QPushButton*>(QString(id) + "-default")->click();
    EXPECT_EQ(sets_, (Sets{{1, 128}, {2, 1}, {3, 2}}));
    EXPECT_EQ(slider->value(), 128);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(list->currentText(), "60 Hz");
}

TEST_F(VideoSettingControls, NoRowsUnlessTheFormatOrSourceDetailsAreAsked) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CVideoSettingDlg dlg(176, 144, 0);
    ASSERT_TRUE(dlg.OpenPreview());
    dlg.Capture()->UseControls(WebcamControls(&sets_));
    dlg.ShowControls();
    EXPECT_EQ(dlg.findChild<QSlider*>("1"), nullptr);
    EXPECT_TRUE(dlg.findChildren<QCheckBox*>().isEmpty());
}

}  // namespace
