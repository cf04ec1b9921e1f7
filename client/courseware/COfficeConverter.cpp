#include "courseware/COfficeConverter.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#include "platform/DocumentConverter.h"

namespace {

// The office suite's module of each family, looked for beside its program.
constexpr const char* kWordModule = "libswlo.so";
constexpr const char* kPowerPointModule = "libsdlo.so";
constexpr const char* kExcelModule = "libsclo.so";

std::mutex g_cancelLock;

}  // namespace

int COfficeConverter::InstalledFamilies() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty()) return kNone;
    // soffice is a link into the suite's program folder.
    const QString folder = QFileInfo(QFileInfo(program).canonicalFilePath()).absolutePath();
    int found = kNone;
    if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kWordModule))) found |= kWord;
    if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kPowerPointModule)))
        found |= kPowerPoint;
    if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kExcelModule))) found |= kExcel;
    return found;
}

COfficeConverter::COfficeConverter(QString office, int families)
    : office_(std::move(office)),
      families_(families),
      timeoutMs_(DocumentConverter::kOfficeTimeoutMs) {}

COfficeConverter::~COfficeConverter() = default;

COfficeConverter::Family COfficeConverter::FamilyOf(const QString& name) {
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String(".doc"))) return kWord;
    if (lower.contains(QLatin1String(".ppt"))) return kPowerPoint;
    if (lower.contains(QLatin1String(".xls"))) return kExcel;
    return kNone;
}

QString COfficeConverter::FilterOf(Family family) {
    switch (family) {
        case kWord:
            return QStringLiteral("HTML (StarWriter)");
        case kPowerPoint:
            return QStringLiteral("impress_html_Export");
        case kExcel:
            return QStringLiteral("HTML (StarCalc)");
        default:
            return {};
    }
}

bool COfficeConverter::Convert(const QString& source, const QString& target) {
    switch (FamilyOf(source)) {
        case kWord:
            return ConvertWord(source, target);
        case kPowerPoint:
            return ConvertPowerPoint(source, target);
        case kExcel:
            return ConvertExcel(source, target);
        default:
            return false;
    }
}

bool COfficeConverter::ConvertWord(const QString& source, const QString& target) {
    return Run(kWord, source, target);
}

bool COfficeConverter::ConvertPowerPoint(const QString& source, const QString& target) {
    return Run(kPowerPoint, source, target);
}

bool COfficeConverter::ConvertExcel(const QString& source, const QString& target) {
    return Run(kExcel, source, target);
}

bool COfficeConverter::Run(Family family, const QString& source, const QString& target) {
    if (!(families_ & family)) return false;
    auto converter = std::make_unique<DocumentConverter>();
    converter->SetOfficeProgram(office_);
    converter->SetOfficeTimeoutMs(timeoutMs_);
    DocumentConverter* running = converter.get();
    {
        std::lock_guard<std::mutex> hold(g_cancelLock);
        running_ = std::move(converter);
    }
    const bool ok =
        running->ConvertToHtml(source, FilterOf(family), target) == DocumentConverter::Result::kOk;
    std::lock_guard<std::mutex> hold(g_cancelLock);
    running_.reset();
    return ok;
}

void COfficeConverter::Cancel() {
    std::lock_guard<std::mutex> hold(g_cancelLock);
    if (running_) running_->Cancel();
}
