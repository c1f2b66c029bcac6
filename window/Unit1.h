// The main window, Form1: the blog name and page count, the "Get Links"
// button, the list of found links, the status bar with the running count and
// the maker's credit, and two controls the user never sees (the page text and
// the browser that loads the maker's page after a run).
#pragma once

#include "Harvest.h"

#include <QWidget>

#include <exception>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;
class QUrl;
class TStatusBar;
class TUpDown;
class TWebBrowser;

class TForm1 : public QWidget, public gleanwright::THarvestView {
    Q_OBJECT
public:
    // How the status bar's click opens the maker's page; the user's default
    // browser unless replaced. Its outcome is ignored.
    using TUrlOpener = std::function<void(const QUrl&)>;

    explicit TForm1(gleanwright::THarvestOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    void SetUrlOpener(TUrlOpener opener);

    // The controls, in the order the window creates them.
    QPlainTextEdit* mmo2;
    QGroupBox* grp1;
    QLabel* lbl1;
    QLabel* lbl2;
    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* Button1;
    TUpDown* ud1;
    QGroupBox* grp2;
    QLabel* lbl3;
    QPlainTextEdit* mmo1;
    QFrame* pnl1;
    TWebBrowser* wb1;
    TStatusBar* stat1;

    // Event handlers. Exceptions leaving Button1Click and stat1Click when they
    // run from their events go to ApplicationEvents1Exception.
    void Button1Click();
    void ApplicationEvents1Exception(const std::exception& error);
    void stat1Click();

    // The run's view of the window.
    std::string BlogNameText() override;
    std::string PageCountText() override;
    void AddLink(std::string_view link) override;
    void ShowCount(int count) override;
    void ShowPageText(std::string_view text) override;
    void SetBusy(bool busy) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs an event handler; no exception unwinds into Qt's event loop.
    void Dispatch(void (TForm1::*handler)());

    gleanwright::THarvestOptions options_;
    TUrlOpener opener_;
    bool busy_ = false;
    bool placed_ = false;
};
