// "Hand up information": the members whose hand is up (flag 0x20), with the time the hand
// went up, in member-list order. The teacher lets the chosen one speak or auditions him; both
// go back to the frame as its commands 32803 and 32877 after the member is made the only
// selection of the member list.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class QPushButton;
class QTreeWidget;

class CHandUpDlg : public QDialog {
  public:
    static constexpr UINT kAllowSpeakingCommand = 32803;
    static constexpr UINT kAuditionCommand = 32877;
    static constexpr UINT kRemoteTutorCommand = 32837;

    // What the list asks of the frame.
    struct FrameHooks {
        std::function<void(DWORD memberId)> selectMember;  // the only selection of the list
        std::function<void(UINT command)> postCommand;     // to the main frame
        std::function<bool()> auditionRunning;             // the audition dialog is visible
    };

    CHandUpDlg(const DiscussionEnvironment& env, FrameHooks hooks, QWidget* parent = nullptr);

    // Fills the rows afresh from the member list (also on opening).
    void Fill();
    // The ids shown, top to bottom.
    std::vector<DWORD> Rows() const;
    QString StatusText(int row) const;
    void SelectRow(int row);
    // The buttons.
    void AllowSpeaking();
    void Audition();

    QPushButton* AllowButton() const { return allow_; }
    QPushButton* ClearButton() const { return clear_; }
    QTreeWidget* List() const { return list_; }
    const FrameHooks& Hooks() const { return hooks_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnSelectionChanged();
    // The chosen member, or 0 with the message shown.
    DWORD ChosenMember();

    const DiscussionEnvironment& env_;
    FrameHooks hooks_;
    QTreeWidget* list_;
    QPushButton* allow_;
    QPushButton* tutor_;
    QPushButton* clear_;
    QPushButton* audition_;
};
