#include "reelcast/ReelcastSkin.h"

#include <QPolygon>
#include <algorithm>
#include <sstream>

#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

std::string Bounded(const IniFile& ini, const char* section, const std::string& key,
                    const char* def) {
    std::string v = ini.GetString(section, key, def);
    if (v.size() > static_cast<std::size_t>(ReelcastSkin::kMaxValueChars))
        v.resize(ReelcastSkin::kMaxValueChars);
    return v;
}

int Coordinate(long long v) {
    return static_cast<int>(
        std::clamp<long long>(v, -ReelcastSkin::kMaxCoordinate, ReelcastSkin::kMaxCoordinate));
}

// "%d %d %d %d" followed by up to `names` words; false when the four numbers are not there.
bool ParseRect(const std::string& text, QRect* rect, std::vector<std::string>* words,
               int wordsWanted) {
    std::istringstream in(text);
    long long l = 0, t = 0, r = 0, b = 0;
    if (!(in >> l >> t >> r >> b)) return false;
    *rect = QRect(Coordinate(l), Coordinate(t), std::max(0, Coordinate(r) - Coordinate(l)),
                  std::max(0, Coordinate(b) - Coordinate(t)));
    std::string w;
    while (words && static_cast<int>(words->size()) < wordsWanted && in >> w)
        words->push_back(w);
    return true;
}

ReelcastSkin::Slider ReadSlider(const IniFile& ini, const char* key) {
    ReelcastSkin::Slider s;
    std::vector<std::string> words;
    if (!ParseRect(Bounded(ini, "Slider", key, ""), &s.rect, &words, 2)) return s;
    if (words.size() > 0) s.track = QString::fromStdString(words[0]);
    if (words.size() > 1) s.thumb = QString::fromStdString(words[1]);
    return s;
}

}  // namespace

QString ReelcastSkin::PicturePath(const QString& name) const {
    if (name.isEmpty()) return {};
    std::string n = name.toStdString();
    std::replace(n.begin(), n.end(), '\\', '/');
    const fs::path rel(n);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return {};
    for (const fs::path& part : rel)
        if (part == "..") return {};
    return QString::fromStdString((folder / rel).string());
}

QImage ReelcastSkin::Picture(const QString& name) const {
    const QString path = PicturePath(name);
    if (path.isEmpty()) return {};
    QImage image(path);
    if (image.isNull() || image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        return {};
    return image;
}

ReelcastSkin ReelcastSkin::Load(const fs::path& folder) {
    IniFile ini(folder / kFileName);
    std::error_code ec;
    if (fs::is_regular_file(folder / kFileName, ec)) ini.Load();
    return Read(ini, folder);
}

ReelcastSkin ReelcastSkin::Read(const IniFile& ini, const fs::path& folder) {
    ReelcastSkin s;
    s.folder = folder;
    s.title = QString::fromStdString(Bounded(ini, "Main", "Title", "Reelcast"));
    s.background =
        s.Picture(QString::fromStdString(Bounded(ini, "Main", "ImageName", "RcBack.jpg")));
    s.hot = s.Picture(QString::fromStdString(Bounded(ini, "Main", "ImageHot", "RcHot.bmp")));
    QRect video;
    if (ParseRect(Bounded(ini, "Main", "Video", "48  70  552 391"), &video, nullptr, 0))
        s.video = video;
    s.progress = ReadSlider(ini, "Progress");
    s.volume = ReadSlider(ini, "Volume");
    s.balance = ReadSlider(ini, "Balance");
    const int count = std::clamp(ini.GetInt("Button", "Count", 0), 0, kMaxButtons);
    for (int i = 1; i <= count; ++i) {
        Button b;
        std::vector<std::string> words;
        const std::string text = Bounded(ini, "Button", "Button" + std::to_string(i), "");
        std::istringstream in(text);
        long long l = 0, t = 0, r = 0, bt = 0, id = 0;
        if (!(in >> l >> t >> r >> bt >> id)) continue;
        b.rect = QRect(Coordinate(l), Coordinate(t), std::max(0, Coordinate(r) - Coordinate(l)),
                       std::max(0, Coordinate(bt) - Coordinate(t)));
        b.command = static_cast<int>(std::clamp<long long>(id, 0, 65535));
        std::string tip;
        if (in >> tip) b.tip = QString::fromStdString(tip);
        s.buttons.push_back(b);
    }
    const int points = ini.GetInt("PolyPoint", "count", 0);
    if (points > kMaxPolygonPoints) {
        s.bitmapShape = true;
    } else {
        for (int i = 1; i <= points; ++i) {
            std::istringstream in(Bounded(ini, "PolyPoint", "Point" + std::to_string(i), ""));
            long long x = 0, y = 0;
            if (in >> x >> y) s.polygon.emplace_back(Coordinate(x), Coordinate(y));
        }
    }
    return s;
}

int ReelcastSkin::HitTest(QPoint point) const {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].rect.contains(point)) return static_cast<int>(i);
    return -1;
}

QRegion ReelcastSkin::Shape() const {
    if (bitmapShape)
        return BitmapToRegion(Picture(QString::fromLatin1(kShapePicture)), 0xFFFFFF, 0);
    if (polygon.size() < 3) return {};
    QPolygon p;
    for (const QPoint& pt : polygon)
        p << pt + QPoint(kPolygonOffset, kPolygonOffset);
    return QRegion(p, Qt::WindingFill);
}

QRegion BitmapToRegion(const QImage& picture, unsigned colour, unsigned tolerance) {
    if (picture.isNull()) return {};
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    int low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = static_cast<int>((colour >> (8 * i)) & 0xFF);
        high[i] = std::min(low[i] + static_cast<int>((tolerance >> (8 * i)) & 0xFF), 255);
    }
    QRegion region;
    std::vector<QRect> rects;
    const auto flush = [&] {
        if (rects.empty()) return;
        QRegion part;
        part.setRects(rects.data(), static_cast<int>(rects.size()));
        region += part;
        rects.clear();
    };
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            const auto clear = [&](int at) {
                const unsigned p = row[at];
                for (int i = 0; i < 3; ++i) {
                    const int v = static_cast<int>((p >> (8 * i)) & 0xFF);
                    if (v < low[i] || v > high[i]) return false;
                }
                return true;
            };
            while (x < img.width() && clear(x))
                ++x;
            const int x0 = x;
            while (x < img.width() && !clear(x))
                ++x;
            if (x > x0) rects.emplace_back(x0, y, x - x0, 1);
            if (rects.size() >= 2000) flush();
        }
    }
    flush();
    return region;
}
