#include "app/CSelectClassDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ClassroomDialogHost.h"
#include "net/ServerMessageHandler.h"
#include "net/ShellServices.h"
#include "platform/DialogService.h"

namespace {

constexpr char kSelectClassTitle[] = "Please select a classroom";
constexpr char kConnecting[] = "Connecting the server......";
constexpr char kInformation[] = "Information";
constexpr char kAlreadyIn[] = "You have already in the classroom!";
constexpr char kCloseWillExit[] =
    "You have not login a classroom, Close this window will exit system!";
constexpr char kNoAnswer[] =
    "The server did not answer the request to enter the classroom. Please try again.";
constexpr char kTeacherOnline[] = "The teacher is online";
constexpr char kTeacherNotOnline[] = "The teacher is not online";
constexpr int kRecordRole = Qt::UserRole;

// The width a header section needs for its text (sort indicator and margins included).
int HeaderWidth(QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.text = list->headerItem()->text(column);
    opt.section = column;
    opt.textAlignment = header->defaultAlignment();
    return header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header)
        .width();
}

QString Text(const char* english) {
    return ShellServices::Current().Text(english);
}

}  // namespace

CSelectClassDlg::CSelectClassDlg(ClientContext& context, QWidget* parent, ClassroomDialogHost* host)
    : QDialog(parent), MessageTarget(this), context_(context), host_(host) {
    setObjectName("CSelectClassDlg");
    setWindowTitle(kSelectClassTitle);
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectClassDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectClassDlg::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    enterTimer_.setSingleShot(true);
    enterTimer_.setInterval(kEnterTimeoutMs);
    connect(&enterTimer_, &QTimer::timeout, this, &CSelectClassDlg::OnEnterTimeout);
    enterSender_ = [this](DWORD classroomId) {
        return context_.hub.SendEnterClassroom(classroomId);
    };
}

CSelectClassDlg::~CSelectClassDlg() {
    EndWait();
}

void CSelectClassDlg::SetEnterSender(std::function<int(DWORD)> sender) {
    enterSender_ = std::move(sender);
}

void CSelectClassDlg::SetEnterTimeoutForTesting(int ms) {
    enterTimer_.setInterval(ms);
}

void CSelectClassDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CSelectClassDlg::OnInitDialog() {
    list_->setColumnCount(3);
    list_->setHeaderLabels({Text("Classroom"), Text("Online number"), Text("Status")});
    list_->header()->setDefaultAlignment(Qt::AlignCenter);
    list_->setColumnWidth(0, kNameColumnWidth);
    list_->setColumnWidth(1, kCountColumnWidth);
    list_->setColumnWidth(2, kStatusColumnWidth);
    ShellServices::Current().TranslateWindow(this);
    UpdateClassList(nullptr);
    adjustSize();

    ApplyNamedClassroom();
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CSelectClassDlg::ApplyNamedClassroom() {
    CSysParam& sp = context_.param;
    const DWORD named = static_cast<DWORD>(sp.m_nEnterClassroom);
    if (sp.m_bHostStarted) {
        // The rows stay until the next full list; only the named classroom can be entered
        // from the list the program keeps.
        CClassList& classes = sp.m_ClassList;
        for (int i = classes.GetSize() - 1; i >= 0; --i)
            if (classes.GetAt(i)->id != named) classes.RemoveAt(i);
        UpdateClassList(nullptr);
    }
    if (!namedEntered_ && !sp.m_strCmdLine.empty() && sp.m_Classroom.id != named &&
        static_cast<int>(sp.m_Classroom.id) < 1) {
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            auto* record =
                reinterpret_cast<CLASSROOM_RECORD*>(item->data(0, kRecordRole).value<quintptr>());
            if (record && record->id == named) {
                list_->setCurrentItem(item);
                namedEntered_ = true;
                QTimer::singleShot(0, this, [this] { OnOK(); });
                break;
            }
        }
    }
}

void CSelectClassDlg::FillRow(QTreeWidgetItem* item, const CLASSROOM_RECORD& record) {
    item->setText(0, QString::fromUtf8(record.name));
    item->setText(1, QString::asprintf("%d/%d", static_cast<int>(record.membersOnline),
                                       static_cast<int>(record.capacity)));
    item->setText(2, Text(record.teacherOnline ? kTeacherOnline : kTeacherNotOnline));
    for (int c = 0; c < 3; ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
}

void CSelectClassDlg::UpdateClassList(const CLASSROOM_RECORD* record) {
    if (record) {
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            if (item->data(0, kRecordRole).value<quintptr>() ==
                reinterpret_cast<quintptr>(record)) {
                FillRow(item, *record);
                FitColumns();
                return;
            }
        }
        return;
    }
    list_->clear();
    const CClassList& classes = context_.param.m_ClassList;
    for (int i = 0; i < classes.GetSize(); ++i) {
        const CLASSROOM_RECORD* r = classes.GetAt(i);
        auto* item = new QTreeWidgetItem(list_);
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
        FillRow(item, *r);
    }
    FitColumns();
}

// Every column as wide as its widest text (header included), never below its set width; the
// list then asks for room for all of them, so the dialog opens wide enough.
void CSelectClassDlg::FitColumns() {
    const int minimum[] = {kNameColumnWidth, kCountColumnWidth, kStatusColumnWidth};
    int total = 0;
    for (int c = 0; c < list_->columnCount() && c < 3; ++c) {
        list_->resizeColumnToContents(c);
        const int header = HeaderWidth(list_, c);
        const int width = std::max({minimum[c], list_->columnWidth(c), header});
        list_->setColumnWidth(c, width);
        total += width;
    }
    const int chrome = 2 * list_->frameWidth() +
                       list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    list_->setMinimumWidth(total + chrome);
}

void CSelectClassDlg::OnOK() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) return;
    const auto* record =
        reinterpret_cast<const CLASSROOM_RECORD*>(item->data(0, kRecordRole).value<quintptr>());
    if (!record) return;
    if (record->id == context_.param.m_Classroom.id) {
        ShellServices::Current().MessageBox(this, kAlreadyIn, kInformation,
                                            MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!waiting_) savedTitle_ = windowTitle();
    setWindowTitle(Text(kConnecting));
    BeginWait();
    waiting_ = true;
    enterTimer_.start();
    if (enterSender_(record->id) <= 0) OnEnterTimeout();
}

void CSelectClassDlg::OnEnterTimeout() {
    enterTimer_.stop();
    EndWait();
    if (!waiting_) return;
    waiting_ = false;
    setWindowTitle(savedTitle_);
    ShellServices::Current().MessageBox(this, kNoAnswer, kInformation, MB_OK | MB_ICONINFORMATION);
}

void CSelectClassDlg::BeginWait() {
    if (waitCursor_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
}

void CSelectClassDlg::EndWait() {
    if (!waitCursor_) return;
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
}

LRESULT CSelectClassDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kClassroomEventMessage) return 0;
    EndWait();
    switch (LoWord(wParam)) {
        case ServerMessageHandler::kEventClassroomList:
            UpdateClassList(nullptr);
            // The list may come after the dialog opened: the named classroom is entered then.
            if (initialised_) ApplyNamedClassroom();
            break;
        case ServerMessageHandler::kEventClassroomChanged:
            UpdateClassList(reinterpret_cast<const CLASSROOM_RECORD*>(lParam));
            break;
        case ServerMessageHandler::kEventEntered:
            enterTimer_.stop();
            if (waiting_) setWindowTitle(savedTitle_);
            waiting_ = false;
            if (host_) host_->EndModalState();
            Finish(QDialog::Accepted);
            break;
        default:
            break;
    }
    return 0;
}

void CSelectClassDlg::OnClose() {
    if (context_.param.m_Classroom.id != 0) {
        if (host_) host_->EndModalState();
        Finish(QDialog::Rejected);
        return;
    }
    if (ShellServices::Current().MessageBox(this, kCloseWillExit, kInformation, MB_YESNO) != IDYES)
        return;
    if (host_) host_->EndModalState();
    Finish(QDialog::Rejected);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (host_)
        host_->ExitSystem();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::restoreOverrideCursor();
}

void CSelectClassDlg::Finish(int result) {
    enterTimer_.stop();
    EndWait();
    finishing_ = true;
    done(result);
    finishing_ = false;
}

void CSelectClassDlg::accept() {
    OnOK();
}

void CSelectClassDlg::reject() {
    OnClose();
}

void CSelectClassDlg::closeEvent(QCloseEvent* event) {
    if (finishing_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    OnClose();
}

CSelectClassDlg* OpenClassroomSelection(ClientContext& context, QWidget* parent,
                                        ClassroomDialogHost* host) {
    auto* dialog = new CSelectClassDlg(context, parent, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    context.handler.SetClassroomDialog(dialog);
    dialog->show();
    return dialog;
}
