// The strip of skin buttons and the address box across the top of the main view
// ("TeacherToolBar" / "StudentToolBar"). It uses the skinned panes' button mechanics; its
// picture widens with the window by stretching one band of columns, and a click counts
// wherever the release lands on a button.
#pragma once

#include <functional>

#include "panes/CSkinFormView.h"

class CToolBarView : public CSkinFormView {
    Q_OBJECT
  public:
    static constexpr UINT kTemplateId = 256;

    explicit CToolBarView(CSysParam& param, QWidget* parent = nullptr);

    // The tool-bar pictures and the bar's place in them; the picture height becomes the
    // bar's height (0 without a cold picture).
    void SetBitmaps(const QImage& hot, const QImage& cold, const QImage& disabled,
                    const QRect& barRect);
    int PictureHeight() const { return pictureHeight_; }
    // Reads the bar's section: the address box and the buttons.
    BOOL LoadLayout(const std::string& section, const std::filesystem::path& skinIni);
    void SetButtonState(UINT id, BOOL state) { EnableButton(id, state); }
    void CheckButton(UINT id, BOOL tick) { SetButtonPressed(id, tick); }
    QString GetAddressText() const;
    void SetAddressText(const QString& text);

    // Hides the lower row of the main window's splitter (the discussion under the main view)
    // or shows it again; the frame gives the operation.
    void SetSplitterRowSwitch(std::function<void(bool hidden)> rowSwitch) {
        rowSwitch_ = std::move(rowSwitch);
    }
    BOOL ToggleSplitterPane();
    // The frame tells the pane when the row was hidden or shown another way.
    void SetRowHidden(BOOL hidden) { rowHidden_ = hidden; }
    BOOL IsRowHidden() const { return rowHidden_; }
    // Non-zero while the discussion pane is hidden (kept for the frame).
    BOOL m_bDiscussionHidden = FALSE;

  protected:
    Face RestingFace(const SKIN_BUTTON& button) const override;
    void PaintSkin(QPainter& p) override;
    bool PostsWithoutHover() const override { return true; }
    bool CoursewareGroupFollows() const override;
    bool BannerTakesHandCursor() const override { return false; }

  private:
    int pictureHeight_ = 0;
    BOOL rowHidden_ = FALSE;
    std::function<void(bool)> rowSwitch_;
};
