// Word, PowerPoint and Excel documents as HTML pages, through the office suite's headless
// conversion (one DocumentConverter run, with a private profile, bounded in time). The family
// is chosen by the name: ".doc" Word, else ".ppt" PowerPoint, else ".xls" Excel (a text
// anywhere in the lower-cased name); any other name is not converted. A family whose office
// program is not installed fails, as do the others when the office suite is missing.
//
// Convert blocks until the office program ends: call it on a worker thread. Cancel (any
// thread) ends a running conversion.
#pragma once

#include <QString>

#include <memory>

class DocumentConverter;

class COfficeConverter {
  public:
    enum Family { kNone = 0, kWord = 1, kPowerPoint = 2, kExcel = 4 };
    // The families whose office program is installed (looked up once, like loaded libraries).
    static int InstalledFamilies();

    // office: the program (tests point it elsewhere); families: those available.
    explicit COfficeConverter(QString office = QStringLiteral("soffice"),
                              int families = InstalledFamilies());
    ~COfficeConverter();
    COfficeConverter(const COfficeConverter&) = delete;
    COfficeConverter& operator=(const COfficeConverter&) = delete;

    // source into the HTML page target (its folder exists and holds nothing else; companion
    // files are written beside it). False when no family fits, its converter is missing, or
    // the conversion fails.
    bool Convert(const QString& source, const QString& target);
    bool ConvertWord(const QString& source, const QString& target);
    bool ConvertPowerPoint(const QString& source, const QString& target);
    bool ConvertExcel(const QString& source, const QString& target);
    void Cancel();

    // The family of a name by the rule above.
    static Family FamilyOf(const QString& name);
    // The office suite's HTML export filter of a family.
    static QString FilterOf(Family family);
    void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

  private:
    bool Run(Family family, const QString& source, const QString& target);

    QString office_;
    int families_;
    int timeoutMs_;
    std::unique_ptr<DocumentConverter> running_;
};
