#include "courseware/CCourseTreeCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QtDebug>

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/FixedText.h"
#include "courseware/CourseDeleteMessage.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kRootRole = Qt::UserRole + 1;
constexpr char kDefaultListName[] = "default.cwf";
constexpr char kUntitledListName[] = "untiled.cwf";
constexpr char kListFilter[] = "Course files (*.cwf)|*.cwf||";
constexpr char kListSuffix[] = "cwf";
constexpr char kCourseRecordingExt[] = ".kvc";

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string S(const QString& text) {
    return text.toStdString();
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

QIcon IconFor(QStyle::StandardPixmap p) {
    return QApplication::style()->standardIcon(p);
}

QIcon RootIcon() {
    return IconFor(QStyle::SP_DriveHDIcon);
}

QIcon DirectoryIcon() {
    QIcon icon = IconFor(QStyle::SP_DirClosedIcon);
    icon.addPixmap(IconFor(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    return icon;
}

QIcon CourseIcon(DWORD kind) {
    switch (kind) {
        case kSourceWebSite:
            return IconFor(QStyle::SP_DriveNetIcon);
        case kSourceLocalFile:
            return IconFor(QStyle::SP_FileIcon);
        case kSourceWhiteboard:
            return IconFor(QStyle::SP_FileDialogContentsView);
        default:
            return IconFor(QStyle::SP_FileDialogDetailedView);
    }
}

}  // namespace

std::string CutCourseName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = name.find_last_not_of(" \t");
    std::string_view trimmed = name.substr(first, last - first + 1);
    if (trimmed.size() >= kCourseNameCutFrom)
        trimmed = trimmed.substr(0, Utf8CutLength(trimmed, kCourseNameCut));
    return std::string(trimmed);
}

CCourseTreeCtrl::CCourseTreeCtrl(CourseTreeServices services, QWidget* parent)
    : QTreeWidget(parent), services_(std::move(services)) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Double clicks open courses; directories still open and close by the arrow and keys.
    setExpandsOnDoubleClick(true);
    OnCreate();
}

CCourseTreeCtrl::~CCourseTreeCtrl() = default;

CourseTreeSettings CCourseTreeCtrl::Settings() const {
    return services_.settings ? services_.settings() : CourseTreeSettings{};
}

std::string CCourseTreeCtrl::CourseName() const {
    return services_.courseName ? services_.courseName() : std::string();
}

void CCourseTreeCtrl::SetCourseName(const std::string& path) {
    if (services_.setCourseName) services_.setCourseName(path);
}

std::string CCourseTreeCtrl::DefaultListPath() const {
    return (fs::path(Settings().coursewareDir) / kDefaultListName).string();
}

std::string CCourseTreeCtrl::UntitledListPath() const {
    return (fs::path(Settings().coursewareDir) / kUntitledListName).string();
}

namespace {

// Loads path into list. A file that does not exist starts an empty list there (written at the
// first change); a file that is not a readable course list leaves the list without a path, so
// that later changes never overwrite it.
bool LoadListFile(CCourseList& list, const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        list.Clear();
        list.SetPath(path);
        return false;
    }
    if (list.Load(path)) return true;
    list.Clear();
    list.SetPath({});
    return false;
}

}  // namespace

void CCourseTreeCtrl::OnCreate() {
    clear();
    root_ = nullptr;
    m_Found.clear();
    std::string name = CourseName();
    std::error_code ec;
    if (name.empty() || !fs::exists(name, ec) || !m_List.Load(name)) {
        name = DefaultListPath();
        SetCourseName(name);
        LoadListFile(m_List, name);
    }
    InsertRoot(RootText());
    InsertChildren(0, root_);
    root_->setExpanded(true);
}

QString CCourseTreeCtrl::RootText() const {
    return LangQString("Course:") + Q(FileNameOf(CourseName()));
}

QTreeWidgetItem* CCourseTreeCtrl::InsertRoot(const QString& text) {
    root_ = new QTreeWidgetItem(this);
    root_->setText(0, text);
    root_->setIcon(0, RootIcon());
    root_->setData(0, kIdRole, 0u);
    root_->setData(0, kRootRole, true);
    return root_;
}

void CCourseTreeCtrl::SetItemLook(QTreeWidgetItem* item, const COURSE_ITEM& record) {
    item->setText(0, Q(record.Name()));
    item->setIcon(0, record.IsDirectory() ? DirectoryIcon() : CourseIcon(record.sourceKind));
}

QTreeWidgetItem* CCourseTreeCtrl::MakeItem(const COURSE_ITEM& record, QTreeWidgetItem* parent) {
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, kIdRole, static_cast<uint>(record.id));
    item->setData(0, kRootRole, false);
    SetItemLook(item, record);
    return item;
}

void CCourseTreeCtrl::InsertChildren(DWORD parentId, QTreeWidgetItem* parent) {
    const auto& items = m_List.Items();
    std::multimap<DWORD, const COURSE_ITEM*> children;
    for (const auto& item : items)
        if (item) children.emplace(item->parentId, item.get());
    // Without recursion, and each directory once: a damaged list may nest deeply or loop.
    std::set<DWORD> entered{parentId};
    std::vector<std::pair<DWORD, QTreeWidgetItem*>> pending{{parentId, parent}};
    while (!pending.empty()) {
        const auto [id, under] = pending.back();
        pending.pop_back();
        const auto range = children.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) {
            const COURSE_ITEM* record = it->second;
            QTreeWidgetItem* item = MakeItem(*record, under);
            if (record->IsDirectory() && entered.insert(record->id).second)
                pending.emplace_back(record->id, item);
        }
    }
}

COURSE_ITEM* CCourseTreeCtrl::RecordOf(const QTreeWidgetItem* item) {
    if (!item || item->data(0, kRootRole).toBool()) return nullptr;
    return m_List.Find(item->data(0, kIdRole).toUInt());
}

QTreeWidgetItem* CCourseTreeCtrl::ItemOf(DWORD id) const {
    for (QTreeWidgetItemIterator it(const_cast<CCourseTreeCtrl*>(this)); *it; ++it)
        if (!(*it)->data(0, kRootRole).toBool() && (*it)->data(0, kIdRole).toUInt() == id)
            return *it;
    return nullptr;
}

void CCourseTreeCtrl::FreeAllRecords(std::vector<std::string>* sources) {
    DeleteSubtree(0, m_List, sources);
    m_Found.clear();
    m_bSearching = false;
    clear();
    root_ = nullptr;
}

QString CCourseTreeCtrl::AskListFile(bool save) {
    FileDialogRequest request;
    request.kind = save ? FileDialogRequest::Kind::kSave : FileDialogRequest::Kind::kOpen;
    request.filter = LangQString(kListFilter);
    request.defaultSuffix = QLatin1String(kListSuffix);
    request.initialPath = Q(Settings().coursewareDir);
    request.confirmOverwrite = true;
    const QStringList files = DialogService::Current().AskFiles(this, request);
    return files.isEmpty() ? QString() : files.front();
}

void CCourseTreeCtrl::OnNewCourseList() {
    QString path = AskListFile(true);
    // Cancel still starts a new list, the untitled one.
    if (path.isEmpty()) path = Q(UntitledListPath());
    FreeAllRecords(nullptr);
    m_List.Clear();
    std::error_code ec;
    fs::create_directories(fs::path(S(path)).parent_path(), ec);
    m_List.Save(S(path));
    SetCourseName(S(path));
    InsertRoot(RootText());
}

void CCourseTreeCtrl::OnLoadCourseList() {
    const QString path = AskListFile(false);
    if (path.isEmpty()) return;
    FreeAllRecords(nullptr);
    SetCourseName(S(path));
    LoadListFile(m_List, S(path));
    InsertRoot(RootText());
    InsertChildren(0, root_);
    root_->setExpanded(true);
}

void CCourseTreeCtrl::OnSaveCourseListAs() {
    const QString path = AskListFile(true);
    if (path.isEmpty()) return;
    m_List.Save(S(path));
    SetCourseName(S(path));
    if (root_) root_->setText(0, RootText());
}

void CCourseTreeCtrl::OnNewDirectory() {
    QTreeWidgetItem* selected = currentItem();
    if (!selected) return;
    COURSE_ITEM* parent = RecordOf(selected);
    if (parent && !parent->IsDirectory()) return;
    if (!services_.askDirectoryName) return;
    const auto entered = services_.askDirectoryName(std::string());
    if (!entered) return;
    const std::string name = CutCourseName(*entered);
    if (name.empty()) {
        LangMessageBox(this, "The name can not be empty!", "Information", MB_ICONINFORMATION);
        return;
    }
    COURSE_ITEM record;
    record.id = m_List.NextId();
    record.type = kCourseTypeDirectory;
    record.parentId = parent ? parent->id : 0;
    record.SetName(name);
    MakeItem(record, selected);
    selected->setExpanded(true);
    m_List.Append(record);
    m_List.Save();
}

void CCourseTreeCtrl::OnNewCourse() {
    QTreeWidgetItem* selected = currentItem();
    if (!selected) return;
    COURSE_ITEM* parent = RecordOf(selected);
    if (parent && !parent->IsDirectory()) return;
    if (!services_.editCourse) return;
    CourseFields fields;
    if (!services_.editCourse(fields)) return;
    const std::string name = CutCourseName(fields.name);
    if (name.empty() || fields.sourceKind >= kSourceKindCount ||
        fields.source.size() >= kCourseSourceSize)
        return;
    COURSE_ITEM record;
    record.id = m_List.NextId();
    record.type = kCourseTypeCourse;
    record.parentId = parent ? parent->id : 0;
    record.sourceKind = fields.sourceKind;
    record.SetName(name);
    record.SetSource(fields.source);
    MakeItem(record, selected);
    selected->setExpanded(true);
    m_List.Append(record);
    m_List.Save();
}

void CCourseTreeCtrl::OnEditCourse() {
    QTreeWidgetItem* selected = currentItem();
    COURSE_ITEM* record = RecordOf(selected);
    if (!record) return;
    if (record->IsCourse()) {
        if (!services_.editCourse) return;
        CourseFields fields{record->sourceKind, std::string(record->Name()),
                            std::string(record->Source())};
        if (!services_.editCourse(fields)) return;
        const std::string name = CutCourseName(fields.name);
        // A source that does not fit its field is not stored cut: it would name another file.
        if (name.empty() || fields.sourceKind >= kSourceKindCount ||
            fields.source.size() >= kCourseSourceSize)
            return;
        record->sourceKind = fields.sourceKind;
        record->SetName(name);
        record->SetSource(fields.source);
    } else {
        if (!services_.askDirectoryName) return;
        const auto entered = services_.askDirectoryName(std::string(record->Name()));
        if (!entered) return;
        const std::string name = CutCourseName(*entered);
        if (name.empty()) {
            LangMessageBox(this, "The name can not be empty!", "Information", MB_ICONINFORMATION);
            return;
        }
        record->SetName(name);
    }
    SetItemLook(selected, *record);
    m_List.Save();
}

void CCourseTreeCtrl::OnDeleteCourse() {
    QTreeWidgetItem* selected = currentItem();
    if (!selected) return;
    if (LangMessageBox(this, "Would you like to delete the course?", "Information", MB_YESNO) ==
        IDNO)
        return;

    std::vector<std::string> sources;
    if (selected == root_) {
        const QString text = root_->text(0);
        FreeAllRecords(&sources);
        InsertRoot(text);
    } else {
        const COURSE_ITEM* record = RecordOf(selected);
        if (record) {
            const DWORD id = record->id;
            DeleteSubtree(id, m_List, &sources);
            record = m_List.Find(id);
            if (record && record->IsCourse() && !record->Source().empty())
                sources.emplace_back(record->Source());
            m_List.RemoveItem(id);
        }
        m_Found.clear();
        m_bSearching = false;
        delete selected;
    }
    m_List.Save();
    SendDeleteNotice(sources);
}

void CCourseTreeCtrl::SendDeleteNotice(const std::vector<std::string>& sources) {
    const auto messages = BuildCourseDeleteMessages(Settings().myId, sources);
    if (!messages) return;
    for (std::size_t i = 0; i < messages->toServer.size(); ++i) {
        if (services_.send) {
            services_.send(messages->toServer[i]);
            services_.send(messages->toClass[i]);
        }
    }
    const fs::path receiveDir = Settings().receiveDir;
    for (const auto& source : sources)
        CCourseList::DeletePackedFile(source, receiveDir);
}

void CCourseTreeCtrl::OnOpenCourse() {
    const CourseTreeSettings settings = Settings();
    if (!settings.inCharge && settings.adminMode) {
        LangMessageBox(this, "You can't use this function on the adminmode!", "Information",
                       MB_ICONINFORMATION);
        return;
    }
    if (services_.isUploadRunning && services_.isUploadRunning()) return;
    QTreeWidgetItem* selected = currentItem();
    COURSE_ITEM* record = RecordOf(selected);
    if (!record || record->IsDirectory()) return;

    const std::string source(record->Source());
    std::error_code ec;
    if (record->sourceKind != kSourceWebSite && !fs::exists(source, ec)) {
        LangMessageBox(this,
                       LangSprintf("Course %s not found, maybe has been deleted or been removed!",
                                   source.c_str()),
                       "Error", MB_ICONERROR);
        return;
    }

    auto showPage = [this] {
        if (services_.isCoursewarePageVisible && !services_.isCoursewarePageVisible() &&
            services_.showCoursewarePage)
            services_.showCoursewarePage();
    };

    if (record->sourceKind == kSourceWebSite) {
        if (source.empty()) return;
        QString url = Q(source);
        // "%path" names a path on the classroom server.
        if (source.front() == '%') {
            const std::string rest = source.substr(1);
            url = Q("http://" + settings.server + (rest.starts_with('/') ? "" : "/") + rest);
        }
        showPage();
        if (services_.navigate) services_.navigate(url);
        return;
    }
    if (record->sourceKind != kSourceLocalFile) return;

    if (Lower(source).find(kCourseRecordingExt) != std::string::npos) {
        if (services_.stopPlayback) services_.stopPlayback();
        if (services_.playCourseFile) services_.playCourseFile(source);
        return;
    }
    if (!services_.uploadCourse) return;
    const DWORD id = record->id;
    const auto serverName = services_.uploadCourse(source);
    if (!serverName) return;
    std::string url = settings.courseUrl + *serverName;
    for (char& c : url)
        if (c == '\\') c = '/';
    // The upload may have run the event loop: look the record up again.
    record = m_List.Find(id);
    showPage();
    if (record && url.size() < kCourseSourceSize) {
        record->sourceKind = kSourceWebSite;
        record->SetSource(url);
        if (QTreeWidgetItem* item = ItemOf(id)) SetItemLook(item, *record);
        m_List.Save();
    } else if (record) {
        // Kept as it was rather than cut: a cut address would name another file.
        qWarning("courseware: uploaded course address too long to keep: %s", url.c_str());
    }
    if (services_.navigate) services_.navigate(Q(url));
}

void CCourseTreeCtrl::OnFindCourse() {
    if (services_.openFindDialog) services_.openFindDialog();
}

bool CCourseTreeCtrl::Visit(QTreeWidgetItem* from, const QString& lowerText) {
    // The order of a visit from X: X, then X's following siblings with all below them, then
    // X's children; a stack keeps it without recursion.
    std::vector<QTreeWidgetItem*> stack{from};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        const QString name = item == root_ ? QString() : item->text(0).toLower();
        const bool found = std::find(m_Found.begin(), m_Found.end(), item) != m_Found.end();
        if (name.contains(lowerText) && !found) {
            if (item->parent()) item->parent()->setExpanded(true);
            setCurrentItem(item);
            m_Found.push_back(item);
            m_bSearching = true;
            return true;
        }
        if (item->childCount() > 0) stack.push_back(item->child(0));
        QTreeWidgetItem* parent = item->parent();
        const int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
        QTreeWidgetItem* next = parent ? parent->child(index + 1) : topLevelItem(index + 1);
        if (next) stack.push_back(next);
    }
    return false;
}

BOOL CCourseTreeCtrl::FindNext(const QString& text) {
    m_strFindText = text;
    if (root_ && Visit(root_, text.toLower())) return TRUE;
    m_bSearching = false;
    m_strFindText.clear();
    m_Found.clear();
    LangMessageBox(this, "Finished the searching!", "Information", MB_ICONINFORMATION);
    return FALSE;
}

std::vector<CCourseTreeCtrl::MenuEntry> CCourseTreeCtrl::MenuEntries() const {
    QTreeWidgetItem* selected = currentItem();
    const bool isRoot = selected == root_;
    const COURSE_ITEM* record = const_cast<CCourseTreeCtrl*>(this)->RecordOf(selected);
    const bool isCourse = record && record->IsCourse();
    const bool holdsOthers = isRoot || (record && record->IsDirectory());
    return {
        {kCmdNewCourseList, "New course list", true},
        {kCmdLoadCourseList, "Load course list", true},
        {kCmdSaveCourseListAs, "Save course list as", true},
        {kCmdOpenCourse, "Open course", isCourse},
        {kCmdFindCourse, "Find course", true},
        {kCmdNewCourse, "New course", holdsOthers},
        {kCmdNewDirectory, "New directory", holdsOthers},
        {kCmdEditCourse, "Edit", selected && !isRoot},
        {kCmdDeleteCourse, "Delete", true},
    };
}

void CCourseTreeCtrl::RunCommand(int id) {
    switch (id) {
        case kCmdNewCourseList:
            return OnNewCourseList();
        case kCmdLoadCourseList:
            return OnLoadCourseList();
        case kCmdSaveCourseListAs:
            return OnSaveCourseListAs();
        case kCmdOpenCourse:
            return OnOpenCourse();
        case kCmdFindCourse:
            return OnFindCourse();
        case kCmdNewCourse:
            return OnNewCourse();
        case kCmdNewDirectory:
            return OnNewDirectory();
        case kCmdEditCourse:
            return OnEditCourse();
        case kCmdDeleteCourse:
            return OnDeleteCourse();
        default:
            return;
    }
}

void CCourseTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (QTreeWidgetItem* under = itemAt(viewport()->mapFrom(this, event->pos())))
        setCurrentItem(under);
    if (!currentItem()) return;
    QMenu menu(this);
    for (const MenuEntry& entry : MenuEntries()) {
        QAction* action = menu.addAction(LangQString(entry.text));
        action->setEnabled(entry.enabled);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        if (id == kCmdSaveCourseListAs || id == kCmdFindCourse) menu.addSeparator();
    }
    menu.exec(event->globalPos());
}

void CCourseTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3 && m_bSearching) FindNext(m_strFindText);
    QTreeWidget::keyPressEvent(event);
}

void CCourseTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (QTreeWidgetItem* under = itemAt(event->pos())) {
        setCurrentItem(under);
        OnOpenCourse();
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CCourseTreeCtrl::SetBackground(const QPixmap& picture, QPoint offsetInPicture) {
    background_ = picture;
    backgroundOffset_ = offsetInPicture;
    viewport()->setAutoFillBackground(picture.isNull());
    viewport()->update();
}

void CCourseTreeCtrl::paintEvent(QPaintEvent* event) {
    if (!background_.isNull()) {
        QPainter painter(viewport());
        painter.drawPixmap(
            QPoint(0, 0), background_,
            QRect(backgroundOffset_ + viewport()->mapTo(this, QPoint(0, 0)), viewport()->size()));
    }
    QTreeWidget::paintEvent(event);
}
