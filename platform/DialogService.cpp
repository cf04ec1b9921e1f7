#include "platform/DialogService.h"

#include <atomic>

#include "platform/QtDialogService.h"

namespace {

std::atomic<DialogService*> g_installed{nullptr};
std::atomic<bool> g_closing{false};

// What answers while the program closes: nobody is there to answer.
class ClosingDialogService : public DialogService {
  public:
    int MessageBox(QWidget*, const QString&, const QString&, UINT flags) override {
        return SafeAnswer(flags);
    }
    QStringList AskFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    bool ChooseColour(QWidget*, COLORREF, COLORREF*) override { return false; }
};

}  // namespace

QString DialogService::GetOpenFileName(QWidget* owner, const QString& title,
                                       const QString& initialPath, const QString& filter) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kOpen;
    request.title = title;
    request.initialPath = initialPath;
    request.filter = filter;
    const QStringList paths = AskFiles(owner, request);
    return paths.isEmpty() ? QString() : paths.front();
}

QString DialogService::GetSaveFileName(QWidget* owner, const QString& title,
                                       const QString& initialPath, const QString& filter,
                                       const QString& defaultSuffix) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kSave;
    request.title = title;
    request.initialPath = initialPath;
    request.filter = filter;
    request.defaultSuffix = defaultSuffix;
    const QStringList paths = AskFiles(owner, request);
    return paths.isEmpty() ? QString() : paths.front();
}

QString DialogService::GetExistingDirectory(QWidget* owner, const QString& title,
                                            const QString& initialPath) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kDirectory;
    request.title = title;
    request.initialPath = initialPath;
    const QStringList paths = AskFiles(owner, request);
    return paths.isEmpty() ? QString() : paths.front();
}

void DialogService::SetProgramClosing(bool closing) {
    g_closing.store(closing, std::memory_order_release);
}

bool DialogService::ProgramClosing() {
    return g_closing.load(std::memory_order_acquire);
}

DialogService& DialogService::Current() {
    if (g_closing.load(std::memory_order_acquire)) {
        static ClosingDialogService closing;
        return closing;
    }
    if (DialogService* service = g_installed.load(std::memory_order_acquire)) return *service;
    static QtDialogService qtDialogs;
    return qtDialogs;
}

DialogService* DialogService::Install(DialogService* service) {
    return g_installed.exchange(service, std::memory_order_acq_rel);
}

QList<int> DialogService::Buttons(UINT flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

int DialogService::DefaultButton(UINT flags) {
    const QList<int> buttons = Buttons(flags);
    const qsizetype index = static_cast<qsizetype>((flags & MB_DEFMASK) >> 8);
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int DialogService::SafeAnswer(UINT flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}

QString DialogService::QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : list)
            p = p.trimmed();
        list.removeAll(QString());
        if (list.isEmpty()) continue;
        // Qt takes the patterns from the last parentheses, so a description that already
        // shows them loses its own copy.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0) description = description.left(open).trimmed();
        }
        if (description.isEmpty()) description = list.join(QLatin1Char(' '));
        entries.push_back(description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) +
                          QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}
