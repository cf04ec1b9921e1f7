// The seat pane: a skinned pane ("TeacherList" / "StudentList") that shows, inside a frame the
// skin places (ListRect), either the member list or the course tree of the courseware
// subsystem; two skin buttons switch the page (32770 list, 32771 tree) and two skin areas
// (ScrollUp, ScrollDown) scroll it while pressed, since the list's and the tree's own scroll
// bars are pushed out of sight below and beside the frame.
#pragma once

#include <QPointer>

#include "panes/CMemberListCtrl.h"
#include "panes/CSkinFormView.h"

class CUserList;
class QAbstractScrollArea;
class QFrame;

class CSeatView : public CSkinFormView {
    Q_OBJECT
  public:
    static constexpr UINT kTemplateId = 132;
    static constexpr int kScrollRepeatMs = 100;
    // ScrollUp, ScrollDown and ListRect default to this (an inverted rectangle: nothing).
    static constexpr char kDefaultScrollRect[] = "25 8 10 40";

    CSeatView(CSysParam& param, CUserList& users, QWidget* parent = nullptr);
    ~CSeatView() override;

    // The course tree built by the courseware subsystem; the pane reparents it into its frame.
    void SetCourseTree(QWidget* tree);
    void LoadSkin(const std::string& section, const std::filesystem::path& skinIni) override;
    // 1 shows the member list, 0 the course tree.
    void SelectTab(int page);
    int CurrentPage() const { return page_; }
    void SortMemberList();

    CMemberListCtrl* MemberList() const { return list_; }
    QWidget* CourseTree() const { return tree_; }
    QFrame* ListFrame() const { return frame_; }
    QRect ScrollUpRect() const { return scrollUp_; }
    QRect ScrollDownRect() const { return scrollDown_; }
    QRect ListRect() const { return listRect_; }

    // One step of the scroll areas: line up (-1) or down (+1) on the current page; false
    // when the page is already at that end.
    bool ScrollStep(int direction);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Layout();
    QAbstractScrollArea* CurrentScrollArea() const;
    void StopRepeat();

    QFrame* frame_ = nullptr;
    CMemberListCtrl* list_ = nullptr;
    QPointer<QWidget> tree_;
    int page_ = 1;
    QRect scrollUp_, scrollDown_, listRect_;
    QTimer* repeat_ = nullptr;
    int repeatDirection_ = 0;
};
