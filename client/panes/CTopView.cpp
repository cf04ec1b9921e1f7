#include "panes/CTopView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <utility>

#include "config/CSysParam.h"
#include "shell/LangString.h"

CTopView::CTopView(CSysParam& param, QWidget* parent) : CSkinFormView(param, kTemplateId, parent) {}

std::unique_ptr<QMenu> CTopView::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [this](QMenu* m, UINT id, const char* text) {
        QAction* a = m->addAction(QString::fromUtf8(text));
        a->setData(static_cast<int>(id));
        connect(a, &QAction::triggered, this, [this, id] { Post(id); });
        return a;
    };
    QAction* classWindow = add(menu.get(), panecmd::kClassWindow, "Class window");
    add(menu.get(), panecmd::kFourVideo, "Four video");
    menu->addSeparator();
    add(menu.get(), panecmd::kArrangeVideo, "Arrange Video window");
    menu->addSeparator();
    // The arrangement in use is ticked.
    for (const auto& [id, text] : {std::pair{panecmd::kAutoArrange, "Auto arrange"},
                                   std::pair{panecmd::kFourWindows, "Four windows"},
                                   std::pair{panecmd::kSixWindows, "Six windows"},
                                   std::pair{panecmd::kNineWindows, "Nine windows"}}) {
        QAction* a = add(menu.get(), id, text);
        a->setCheckable(true);
        a->setChecked(ticked_ && ticked_(id));
    }
    menu->addSeparator();
    QMenu* control = menu->addMenu(QStringLiteral("Class control"));
    add(control, panecmd::kAdminMode, "Admin mode");
    add(control, panecmd::kSpeakMode, "Speak mode");

    // Recording a course is the student's when the teacher allows it; his skin has no button.
    if (!param_.IsTeacherSide()) {
        menu->addSeparator();
        QAction* record = add(menu.get(), panecmd::kRecordCourse, "Record course");
        record->setCheckable(true);
        if (enabled_) record->setEnabled(enabled_(panecmd::kRecordCourse));
        record->setChecked(ticked_ && ticked_(panecmd::kRecordCourse));
    }
    // One item per skin folder, the skin in use ticked.
    if (!param_.m_SkinNames.empty()) {
        QMenu* skins = menu->addMenu(QStringLiteral("Skin"));
        const std::size_t count = std::min<std::size_t>(
            param_.m_SkinNames.size(), panecmd::kLastSkin - panecmd::kFirstSkin + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const UINT id = panecmd::kFirstSkin + static_cast<UINT>(i);
            QAction* a = skins->addAction(QString::fromStdString(param_.m_SkinNames[i]));
            a->setData(static_cast<int>(id));
            a->setCheckable(true);
            a->setChecked(param_.m_SkinNames[i] == param_.m_szCurSkin);
            connect(a, &QAction::triggered, this, [this, id] { Post(id); });
        }
    }

    LangTranslateMenu(menu.get());
    classWindow->setCheckable(true);
    classWindow->setChecked(classWindow_ && classWindow_());
    if (param_.m_bQuorvin) {
        // This edition has no video window arrangement: its items and their separators go.
        for (UINT id : {panecmd::kArrangeVideo, panecmd::kAutoArrange, panecmd::kFourWindows,
                        panecmd::kSixWindows, panecmd::kNineWindows}) {
            for (QAction* a : menu->actions()) {
                if (a->data().toInt() == static_cast<int>(id)) {
                    menu->removeAction(a);
                    delete a;
                    break;
                }
            }
        }
        for (int position : {3, 2}) {
            const QList<QAction*> items = menu->actions();
            if (position < items.size()) {
                QAction* a = items[position];
                menu->removeAction(a);
                delete a;
            }
        }
    }
    return menu;
}

void CTopView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(event->globalPos());
}
