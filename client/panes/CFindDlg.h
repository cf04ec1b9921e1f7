// The modeless find dialog: a case-insensitive substring search over the member list's
// names, or over the course tree, each press of "Find next" going on from the last match.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "base/BaseTypes.h"

class CMemberListCtrl;
class QLineEdit;
class QPushButton;

class CFindDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 243;
    static constexpr int kEditId = 1263;
    static constexpr int kMaxSearchBytes = 1024;

    explicit CFindDlg(QWidget* parent = nullptr);

    // What to search: the member list, or (with searchMembers false) the course tree through
    // findCourse, which selects the next course whose name holds the text and says whether it
    // found one.
    void SetMemberList(CMemberListCtrl* list) { list_ = list; }
    void SetCourseSearch(std::function<bool(const std::string& text)> findCourse, QWidget* tree) {
        findCourse_ = std::move(findCourse);
        tree_ = tree;
    }
    void SetSearchMembers(BOOL members) { searchMembers_ = members; }
    BOOL SearchesMembers() const { return searchMembers_; }

    // Opens the dialog as the frame's Find command does (caption by mode, translated).
    void Open();
    // The Find next button.
    void OnOK();
    int NextIndex() const { return next_; }
    QLineEdit* Edit() const { return edit_; }

  private:
    std::string ReadText();
    void FindMember(const std::string& text);
    void FindCourse(const std::string& text);

    QLineEdit* edit_ = nullptr;
    QPointer<CMemberListCtrl> list_;
    QPointer<QWidget> tree_;
    std::function<bool(const std::string&)> findCourse_;
    BOOL searchMembers_ = TRUE;
    int next_ = 0;
    std::string lastText_;
};
