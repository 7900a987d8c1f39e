// nimbo::qt::WebBrowser on a real QWebEngineView (offscreen): loading files, the busy time, link
// clicks handed to the URL handler (a record link kept, an ordinary link followed), save as MIME
// HTML and as a complete page, printing to PDF, a cancelled print dialog, and the errors.
#include "nimbo/qt/web_browser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "nimbo/error.h"
#include "nimbo/web_browser.h"
#include "qt_test_support.h"

using nimbo::qt_testing::ErrorOf;

namespace {

// QSignalSpy::wait and QTRY_COMPARE_WITH_TIMEOUT return as soon as their condition holds, so this
// bound only costs time when a check is about to fail.
constexpr int kWait = 120'000;  // ms; a load takes well under a second

// Creates or truncates the file and writes the bytes; the page, its picture and the linked page
// are laid out this way before any test loads them.
void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Returns an empty array when the file cannot be opened, so an output that was never written fails
// the later contains or startsWith checks.
QByteArray Read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A report page as the component writes it: a record link, an ordinary link, a picture.
const char kPage[] =
    "<html><head><title>Sales</title></head><body><h1>Sales by Region</h1>"
    "<img src='dot.gif' width=4 height=4>"
    "<table><tr><td class=hvr><a id=record href='^00001123'>Click to Open Entry Form . . .</a>"
    "</td></tr></table><p><a id=plain href='other.htm'>Other page</a></p></body></html>";

// A 1x1 GIF.
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                              0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                              0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                              0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

}  // namespace

// QtTest runs initTestCase once, then each private slot below as its own test; every test builds a
// fresh view and adapter but shares the files in dir_.
class WebBrowserTest : public QObject {
  Q_OBJECT

 private:
  // Holds the fixtures written once in initTestCase and every saved or printed output; the folder
  // is removed with the test object.
  QTemporaryDir dir_;
  // Plain file path of the report page, not a file URL; tests navigate to it exactly as stored
  // here.
  QString page_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // A view with the adapter, showing the report page.
  struct Shown {
    QWebEngineView view;
    // Declared after the view, so the adapter is built with a live view and destroyed before it.
    nimbo::qt::WebBrowser browser{&view};
  };
  // The spy is made before Navigate so a signal sent during the call is still counted; true only
  // when loadFinished came within kWait and reported success.
  bool Load(nimbo::qt::WebBrowser& browser, const QString& path) {
    QSignalSpy finished(&browser, &nimbo::qt::WebBrowser::loadFinished);
    browser.Navigate(path.toStdString());
    return finished.wait(kWait) && finished.at(0).at(0).toBool();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The page's img and plain link use relative names, so dot.gif and other.htm are written into
    // the same folder for them to resolve.
    page_ = Path("oDatNav.htm");
    Write(page_, kPage);
    Write(Path("dot.gif"), QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif));
    Write(Path("other.htm"), "<html><body><h1>Other</h1></body></html>");
  }

  void navigateLoadsAFileAndIsBusyUntilItHas() {
    Shown s;
    QSignalSpy navigated(&s.browser, &nimbo::qt::WebBrowser::navigated);
    QSignalSpy busy(&s.browser, &nimbo::qt::WebBrowser::busyChanged);
    QSignalSpy finished(&s.browser, &nimbo::qt::WebBrowser::loadFinished);
    QCOMPARE(s.browser.LocationURL(), std::string());
    // Navigate turns busy on and emits navigated before it returns; the load itself finishes
    // later, inside the event loop that finished.wait runs.
    s.browser.Navigate(page_.toStdString());
    QVERIFY(s.browser.busy());
    QCOMPARE(navigated.count(), 1);
    QCOMPARE(navigated.at(0).at(0).toString(), page_);
    QCOMPARE(s.browser.LocationURL(), page_.toStdString());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!s.browser.busy());
    QVERIFY(s.browser.lastLoadOk());
    // One busyChanged per edge: true when the load starts, false when it ends.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    // The view is given a file URL built from the path, while LocationURL keeps the string as it
    // was passed in.
    QCOMPARE(s.view.url(), QUrl::fromLocalFile(page_));
    // The title arrives after the load has finished, so it is polled rather than read once.
    QTRY_COMPARE_WITH_TIMEOUT(s.view.title(), QString("Sales"), kWait);

    // about:blank as it is.
    QVERIFY(Load(s.browser, "about:blank"));
    // about:blank is passed to the view unchanged instead of being turned into a file URL.
    QCOMPARE(s.view.url(), QUrl("about:blank"));
    QCOMPARE(s.browser.LocationURL(), std::string("about:blank"));
  }

  void aMissingFileEndsTheBusyTimeToo() {
    Shown s;
    QSignalSpy finished(&s.browser, &nimbo::qt::WebBrowser::loadFinished);
    // A file that is not there still ends with loadFinished, carrying false, and busy goes back
    // off.
    s.browser.Navigate(Path("missing.htm").toStdString());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!s.browser.busy());
    QVERIFY(!s.browser.lastLoadOk());
  }

  void aRecordLinkGoesToTheHandlerAndIsNotFollowed() {
    Shown s;
    std::vector<std::string> asked;
    // A handler returning true keeps the link from being followed; false lets the view go on to
    // it.
    s.browser.SetUrlHandler([&](const std::string& url) {
      asked.push_back(url);
      return url.find('^') != std::string::npos;  // as Nimbo::ProcessURL
    });
    QVERIFY(Load(s.browser, page_));
    QVERIFY(asked.empty());  // the adapter's own load is not asked about

    QSignalSpy url_changed(&s.view, &QWebEngineView::urlChanged);
    // runJavaScript is asynchronous, so the handler call is polled for rather than expected on
    // return.
    s.view.page()->runJavaScript("document.getElementById('record').click()");
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), std::size_t{1}, kWait);
    QCOMPARE(asked[0], std::string("^00001123"));  // the link as the page wrote it
    // Gives a wrongly followed link time to change the URL before the check that it did not.
    QTest::qWait(300);
    QCOMPARE(s.view.url(), QUrl::fromLocalFile(page_));
    QCOMPARE(url_changed.count(), 0);

    // An ordinary link: asked about, not handled, followed.
    s.view.page()->runJavaScript("document.getElementById('plain').click()");
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), std::size_t{2}, kWait);
    // The handler gets the href unresolved, relative to nothing, just as it appears in the page.
    QCOMPARE(asked[1], std::string("other.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(s.view.url(), QUrl::fromLocalFile(Path("other.htm")), kWait);
    QCOMPARE(s.browser.LocationURL(), page_.toStdString());  // the component's address

    // A page script's navigation is asked about too.
    QVERIFY(Load(s.browser, page_));
    // %5E is the encoded caret; the handler receives it decoded, as ^00002000042.
    s.view.page()->runJavaScript("location.href = '%5E00002000042'");
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), std::size_t{3}, kWait);
    QCOMPARE(asked[2], std::string("^00002000042"));
    QTest::qWait(300);
    QCOMPARE(s.view.url(), QUrl::fromLocalFile(page_));
  }

  void saveAsMimeHtmlAndAsACompletePage() {
    Shown s;
    QVERIFY(Load(s.browser, page_));
    std::vector<std::pair<QString, bool>> asked;
    QString destination = Path("saved.mht");
    // The provider gets the address being shown and whether the caller asked for a prompt, and
    // returns the destination or nullopt to cancel.
    s.browser.SetSavePathProvider([&](const QString& shown, bool prompt) -> std::optional<QString> {
      asked.emplace_back(shown, prompt);
      return destination;
    });
    s.browser.ExecWB(nimbo::kCmdSaveAs, nimbo::kPromptUser);
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked[0].first, page_);
    // kPromptUser reaches the provider as prompt true; flag 0 reaches it as false.
    QVERIFY(asked[0].second);
    const QByteArray mht = Read(destination);
    // On failure the first 200 bytes are printed, to show what was written instead.
    QVERIFY2(mht.contains("multipart/related"), mht.left(200).constData());
    QVERIFY(mht.contains("Sales by Region"));

    // The provider captured destination by reference, so changing it here redirects the next save.
    destination = Path("saved.htm");
    s.browser.ExecWB(nimbo::kCmdSaveAs, 0);
    QVERIFY(!asked[1].second);
    const QByteArray html = Read(destination);
    QVERIFY(html.contains("Sales by Region"));
    // Saved under an .htm name, the page comes out as HTML with its picture in a saved_files
    // folder beside it.
    QVERIFY(QDir(Path("saved_files")).exists());  // the picture beside it

    // Cancelled: nothing written, no error.
    s.browser.SetSavePathProvider([](const QString&, bool) { return std::nullopt; });
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdSaveAs, nimbo::kPromptUser); }), 0);
  }

  void printToPdfWritesAPdf() {
    Shown s;
    QVERIFY(Load(s.browser, page_));
    const QString pdf = Path("page.pdf");
    // From here on printing targets this PDF file; this test closes no dialog.
    s.browser.SetPdfPrinter(pdf);
    s.browser.ExecWB(nimbo::kCmdPrint, nimbo::kPromptUser);
    QVERIFY(Read(pdf).startsWith("%PDF"));
  }

  void aCancelledPrintDialogIsNoError() {
    Shown s;
    QVERIFY(Load(s.browser, page_));
    // The print dialog runs modally inside ExecWB, so this timer, firing in the dialog's own event
    // loop every 50 ms, is what closes it.
    QTimer closer;
    int closed = 0;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(dialog)) {
          d->reject();
          ++closed;
        }
      }
    });
    closer.start(50);
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdPrint, nimbo::kPromptUser); }), 0);
    // Exactly one modal dialog was found and rejected.
    QCOMPARE(closed, 1);
  }

  // The dialog accepted: the view prints (here to a PDF file the dialog's printer is set to).
  void anAcceptedPrintDialogPrints() {
    Shown s;
    QVERIFY(Load(s.browser, page_));
    const QString pdf = Path("dialog.pdf");
    QTimer closer;
    int accepted = 0;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
        // The dialog's printer is pointed at a PDF file before accepting, so no real printer is
        // needed.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->done(QDialog::Accepted);
        ++accepted;
      }
    });
    closer.start(50);
    s.browser.ExecWB(nimbo::kCmdPrint, nimbo::kPromptUser);
    QCOMPARE(accepted, 1);
    QVERIFY(Read(pdf).startsWith("%PDF"));
  }

  void errors() {
    Shown s;
    // Provider and PDF printer are set so only the adapter's state decides the outcome.
    s.browser.SetSavePathProvider([&](const QString&, bool) { return Path("never.mht"); });
    s.browser.SetPdfPrinter(Path("never.pdf"));
    // Nothing shown.
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdSaveAs, 0); }), 5);
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdPrint, 0); }), 5);
    QVERIFY(Load(s.browser, "about:blank"));
    // about:blank counts as nothing shown: the save is refused without asking for a path, and no
    // file appears.
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdSaveAs, 0); }), 5);
    QVERIFY(!QFile::exists(Path("never.mht")));

    QVERIFY(Load(s.browser, page_));
    // An unknown command number is refused with error 5.
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(99, 0); }), 5);
    // A folder that is not there: the save fails.
    s.browser.SetSavePathProvider([&](const QString&, bool) { return Path("no/such/saved.mht"); });
    // The destination's folder does not exist, so writing fails with error 75.
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdSaveAs, 0); }), 75);
    s.browser.SetPdfPrinter(Path("no/such/page.pdf"));
    QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdPrint, 0); }), 75);
    // No printer, and not allowed to ask.
    if (QPrinterInfo::defaultPrinter().isNull()) {
      s.browser.SetPdfPrinter({});
      QCOMPARE(ErrorOf([&] { s.browser.ExecWB(nimbo::kCmdPrint, 0); }), 5);
    }
    // The same 75 failure as thrown: a nimbo::Error carrying the "Path/File access error"
    // description and a non-empty detail.
    try {
      s.browser.ExecWB(nimbo::kCmdSaveAs, 0);
      QFAIL("no error");
    } catch (const nimbo::Error& e) {
      QCOMPARE(QString(e.description()), QString("Path/File access error"));
      QVERIFY(!e.detail().empty());
    }
  }
};

NIMBO_QT_TEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
