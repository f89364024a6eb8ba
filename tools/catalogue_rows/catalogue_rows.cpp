// catalogue_rows <folder> <version>: hashes the parts of that version in
// folder (named as the catalogue names them, "tamsbrook_1.0.1_V.zip.001")
// with the project's MD5 lanes, eight parts at a time, and prints their
// catalogue rows as kelvoy_ui/engine/game_res_catalogue.cpp spells them, in
// name order. For the maintainers, with the ten good parts of a new version.
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "md5_lanes.h"
#include "run_summary.h"

using namespace kelvoy;

namespace {

constexpr qint64 kBlock = 4 * 1024 * 1024;

struct Part {
    QString name;
    qint64 size = 0;
    QByteArray md5; // upper-case hex
};

// Hashes files (at most a group's lanes) together; false with a line on
// stderr when one cannot be read in full.
bool HashGroup(const QString &folder, std::vector<Part> &parts, size_t first, size_t count)
{
    kelvoy::Md5LaneGroup group;
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<QByteArray> blocks(count);
    for (size_t i = 0; i < count; ++i) {
        files.push_back(std::make_unique<QFile>(folder + QLatin1Char('/') + parts[first + i].name));
        if (!files.back()->open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(files.back()->fileName()),
                         qPrintable(files.back()->errorString()));
            return false;
        }
    }
    std::vector<qint64> done(count, 0);
    for (bool more = true; more;) {
        more = false;
        kelvoy::Md5Span spans[kelvoy::Md5LaneGroup::kLanes];
        for (size_t i = 0; i < count; ++i) {
            blocks[i] = files[i]->read(kBlock);
            if (files[i]->error() != QFileDevice::NoError) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(files[i]->fileName()), qPrintable(files[i]->errorString()));
                return false;
            }
            done[i] += blocks[i].size();
            spans[i] = {reinterpret_cast<const unsigned char *>(blocks[i].constData()),
                        static_cast<size_t>(blocks[i].size())};
            more = more || !blocks[i].isEmpty();
        }
        group.Update(spans);
    }
    for (size_t i = 0; i < count; ++i) {
        Part &part = parts[first + i];
        if (done[i] != part.size) {
            std::fprintf(stderr, "%s: changed while it was read\n", qPrintable(files[i]->fileName()));
            return false;
        }
        unsigned char digest[16];
        group.Finish(static_cast<int>(i), digest);
        part.md5 = QByteArray(reinterpret_cast<const char *>(digest), 16).toHex().toUpper();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: catalogue_rows <folder> <version>\n");
        return 2;
    }
    const QString folder = args.at(1);
    const QString version = args.at(2);
    std::vector<Part> parts;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (VersionOf(entry.fileName()) == version)
            parts.push_back({entry.fileName(), entry.size(), QByteArray()});
    }
    if (parts.empty()) {
        std::fprintf(stderr, "no part of version %s in %s\n", qPrintable(version), qPrintable(folder));
        return 1;
    }
    const size_t lanes = kelvoy::Md5LaneGroup::kLanes;
    for (size_t first = 0; first < parts.size(); first += lanes) {
        if (!HashGroup(folder, parts, first, qMin(lanes, parts.size() - first)))
            return 1;
    }
    for (const Part &part : parts) {
        std::printf("            {QStringLiteral(\"%s\"), Q_INT64_C(%lld),\n             QStringLiteral(\"%s\")},\n",
                    qPrintable(part.name), static_cast<long long>(part.size), part.md5.constData());
    }
    return 0;
}
