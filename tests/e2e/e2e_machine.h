#pragma once

#include <functional>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the end-to-end tests share: the tool's titles, the launcher editions'
// folders, the catalogue's part names and size, log expectations, and the
// Exit button found on a screenshot. Test thread only.
namespace e2e {

extern const QString kMainTitle;
extern const QString kEnglishBoxTitle;
extern const QString kChineseBoxTitle;
extern const QString kCnEdition;
extern const QString kCn12Edition;
extern const QString kStandaloneEdition;
extern const QString kGlobalEdition;
constexpr qint64 kPartSize = Q_INT64_C(5384437760);

QString CnPart(int number);
QString GlobalPart(int number);
// "level|text", as LogFile::Messages gives them.
QString Debug(const QString &text);
QString Info(const QString &text);
QString Warning(const QString &text);
// Where the Linux tool under test finds its system bus: nowhere, so that a run
// logs the same on every machine and never reaches the host's logind.
extern const QString kNoSystemBus;
// The Linux tool's line when its run starts: no sleep inhibitor without a
// bus, up to the system's own words for the cause (in the run's language).
QString NoSystemBusLine();
// Takes out of messages the lines of the Linux tool's sleep block: its own
// thread writes them at no fixed place in the run, and a run that ends before
// the bus answers has a warning that it did not instead. How many there were.
int TakeSleepBlockLines(QStringList &messages);
// messages with the summary's line of a drive's free space, which the system
// gives, as "[summary] the drive of <folder>: <amount> to download again".
QStringList WithoutFreeSpace(QStringList messages);
QStringList FilesIn(const QString &folder);
// The log of a whole run in languageLine's language over the machine both
// end-to-end tests prepare: the four editions' data folders (dataDir gives
// each as the tool names it), the CN game in cnGame with part 1 corrupt (or
// absent unless corruptPart) and part 2 one byte short, the global game in
// globalGame with part 1 one byte long; every other part missing. atStart
// and atEnd: the system's lines of the run's sleep block, after the run's
// start and after its end. The free space is out, as WithoutFreeSpace has it.
QStringList FullRunLog(const QString &languageLine, const std::function<QString(const QString &)> &dataDir,
                       const QString &cnGame, const QString &globalGame, bool corruptPart, const QStringList &atStart,
                       const QStringList &atEnd);
// Saves a screenshot where KELVOY_E2E_ARTIFACTS points, for a look after a run.
void KeepScreenshot(const QImage &image, const QString &name);
// The bounding box of the clearly red pixels in the top band of a window:
// the Exit button's icon is the toolbar's only red image.
QRect RedIconIn(const QImage &window);

} // namespace e2e
