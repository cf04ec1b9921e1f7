// The base of the skinned panes docked around the main view (top, bottom and seat panes). A
// pane draws no controls of its own: its face is copied from three skin pictures (cold =
// normal, hot = pressed or pointed at, disabled), and a skin button is only a rectangle whose
// face is copied from the hot or disabled picture at the same place. A click on a button
// hands its command id to the main window's command sink. The layout (buttons, texts, the
// address box, two volume sliders, an animated banner) comes from one section of the skin
// description file.
//
// All of it runs on the user-interface thread (the banner animates on a GUI-thread timer).
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "panes/PaneCommands.h"
#include "panes/PaneMixer.h"
#include "panes/SkinSection.h"
#include "platform/WindowMessages.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/CImageComboBox.h"

class CGifPicture;
class CSysParam;
class IniFile;
class QTimer;

// Reports a skin file a pane could not use (a slider thumb, the banner, the pane pictures),
// by its name as the skin gives it. Each name is reported once per pane.
using SkinProblemSink = std::function<void(const std::string& what)>;

class CSkinFormView : public QWidget, public MessageTarget {
    Q_OBJECT
  public:
    // Which picture a button's face is copied from.
    enum Face { kFaceCold = 0, kFaceHot = 1, kFaceDisabled = 2 };

    static constexpr UINT kMicSliderId = 0x70;
    static constexpr UINT kWaveSliderId = 0x71;
    static constexpr int kClockPeriodMs = 1000;
    static constexpr int kBrowserDropHeight = 160;
    static constexpr int kFontPixelHeight = 12;
    // Slider notifications (low word of WM_SLIDER_POSITION's wParam).
    static constexpr WORD kSliderDragging = 5;
    static constexpr WORD kSliderReleased = 8;

    // templateId is the pane's dialog template; its tool tips carry it as their tool id.
    CSkinFormView(CSysParam& param, UINT templateId, QWidget* parent = nullptr);
    ~CSkinFormView() override;

    // ---- wiring ----
    void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
    // The mixer behind the volume sliders; null (the default) shows them as absent.
    void SetMixer(PaneMixer* mixer);
    void SetProblemSink(SkinProblemSink sink) { problems_ = std::move(sink); }
    // Clock of the login time display (tests pass a fake).
    void SetClock(MsClock clock) { clock_ = std::move(clock); }

    // ---- the pane's operations ----
    // Stores the three pictures and the pane's rectangle inside them; repaints.
    void SetBackground(const QImage& hot, const QImage& cold, const QImage& disabled,
                       const QRect& paneRect);
    // Reads the pane's section of the skin description file.
    virtual void LoadSkin(const std::string& section, const std::filesystem::path& skinIni);
    void EnableButton(UINT id, BOOL enable);
    void SetButtonPressed(UINT id, BOOL pressed);
    // Points the microphone slider at recording source line index.
    void SetMicLine(int index);
    PaneMixer* Mixer() const { return mixer_; }
    // Starts the banner's animation. It runs only while the pane is shown: hiding the pane
    // stops it, showing it again goes on.
    void StartBanner();
    // Repaints the skin background (the frame calls it after entering a classroom).
    void PaintBackground() { update(); }
    // The page-button group: marks id pressed and releases the other page buttons, and
    // enables the stretch button and the courseware group to suit; other ids do nothing.
    virtual void OnButtonCommand(UINT id);

    // ---- what the pane shows (for the frame and tests) ----
    const std::vector<SKIN_BUTTON>& Buttons() const { return buttons_; }
    const SKIN_BUTTON* FindButton(UINT id) const;
    // Index of the first enabled button holding point, or -1.
    int HitTest(const QPoint& point) const;
    // The picture button index is drawn from right now.
    Face FaceOf(int index) const;
    // The tool-tip text at point (a button's, a slider's); empty when none.
    QString ToolTipAt(const QPoint& point) const;
    QString ClockText() const;
    bool IsClockRunning() const;
    QRect NickNameRect() const { return nickName_; }
    QRect ClassNameRect() const { return className_; }
    QRect LoginTimeRect() const { return loginTime_; }
    QRect BannerRect() const { return bannerRect_; }
    CImageComboBox* BrowserBox() const { return browser_; }
    CAdjustButton_Camlink* MicSlider() const { return micSlider_; }
    CAdjustButton_Camlink* WaveSlider() const { return waveSlider_; }
    PaneVolumeLine* MicControl() const { return micControl_.get(); }
    PaneVolumeLine* WaveControl() const { return waveControl_.get(); }
    CGifPicture* Banner() const { return banner_.get(); }
    bool HasPictures() const;
    QSize PictureSize() const { return cold_.size(); }
    const QImage& ColdPicture() const { return cold_; }
    QPoint PaneOrigin() const { return origin_; }
    UINT TemplateId() const { return templateId_; }
    int HoverIndex() const { return hover_; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What LoadSkin reads besides the buttons; the tool bar pane reads only the address box.
    struct LoadRules {
        bool texts = true;    // NickName, ClassName, LoginTime, colours
        bool sliders = true;  // MicRect, WaveRect and the volume controls
        bool banner = true;
        bool clock = true;
    };
    void LoadSection(const std::string& section, const std::filesystem::path& skinIni,
                     const LoadRules& rules);
    // The face a button has when no pointer is on it.
    virtual Face RestingFace(const SKIN_BUTTON& button) const;
    // Paints the skin picture behind everything; the tool bar stretches its band.
    virtual void PaintSkin(QPainter& p);
    // Copies rect from picture face (at rect moved by the pane origin) onto the pane.
    void DrawFace(QPainter& p, const QRect& rect, Face face) const;
    const QImage& Picture(Face face) const;
    // Release handling: the pane posts only when a button was remembered under the pointer;
    // the tool bar posts whenever the release hits a button.
    virtual bool PostsWithoutHover() const { return false; }
    // Whether the courseware group follows the pages for me (admin mode keeps a student's).
    virtual bool CoursewareGroupFollows() const;
    virtual bool BannerTakesHandCursor() const { return true; }
    void EnableStretchButton(BOOL enable);
    void EnableCoursewareButtons(BOOL enable);
    void Post(UINT id);
    void Report(const std::string& what);
    void OnClockTick();
    void UpdateCursor(const QPoint& point);

    CSysParam& param_;
    QPoint origin_;  // the pane's place inside the pictures

  private:
    void SetUpVolumeControls();
    void OnMicLevelChanged(int level);

    UINT templateId_;
    CommandSink sink_;
    PaneMixer* mixer_ = nullptr;
    SkinProblemSink problems_;
    std::set<std::string> reported_;
    MsClock clock_ = RealClock();

    QImage hot_, cold_, disabled_;
    std::vector<SKIN_BUTTON> buttons_;
    std::vector<std::string> tips_;  // per button
    QRect nickName_, className_, loginTime_;
    QColor textColour_;
    QRect browserRect_;
    QPointer<CImageComboBox> browser_;
    QPointer<CAdjustButton_Camlink> micSlider_;
    QPointer<CAdjustButton_Camlink> waveSlider_;
    QString micTip_, waveTip_;
    std::unique_ptr<CGifPicture> banner_;
    QRect bannerRect_;
    std::unique_ptr<PaneVolumeLine> micControl_;
    std::unique_ptr<PaneVolumeLine> waveControl_;
    bool bannerWanted_ = false;  // started, to run whenever the pane is shown
    QTimer* clockTimer_ = nullptr;
    int hover_ = -1;    // button under the pointer
    int pressed_ = -1;  // button the left button went down on (its press look)
};
