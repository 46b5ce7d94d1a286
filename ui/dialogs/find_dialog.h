// The modeless find window: the search criteria, remembered in the options, a result panel
// of its own that fills while the command's worker searches, and two ways back to the main
// window: fill the active panel with every result, or go to one.
#pragma once

#include <memory>

#include <QTimer>

#include "ui/jq_window.h"
#include "wyn_dialogs_args.h"

class JUPFilesView;
class QCheckBox;
class QComboBox;
class QPushButton;

class FindDialog : public JQWindow {
    Q_OBJECT

public:
    // Who asks `updateControls`.
    enum class sender { window, poll_timer, text_flag };

    explicit FindDialog(QWidget* parent = nullptr);
    ~FindDialog() override;

    // Shows the window for the argument's command; a command still attached is cancelled
    // (waiting for its search to end) and let go first.
    void runModeless(wyn::command::wyn_find_files_arg& arg);

    // True while a command is attached.
    bool hasCommand() const { return command != nullptr; }
    bool isPolling() const { return checkRunningTimer.isActive(); }

    JUPFilesView* resultList() const { return foundList; }
    QComboBox* maskBox() const { return searchPath; }
    QComboBox* textBox() const { return searchText; }
    QCheckBox* textFlag() const { return checkTextFlag; }
    QCheckBox* caseSensitiveBox() const { return checkCaseSensitive; }
    QCheckBox* wholeWordBox() const { return checkWholeWord; }
    QCheckBox* scanArchivesBox() const { return checkScanArchives; }
    QPushButton* searchButton() const { return buttonSearch; }
    QPushButton* fillButton() const { return buttonFillList; }
    QPushButton* goButton() const { return buttonGoFile; }

public slots:
    void onSearch();
    void updateControls(FindDialog::sender from);
    // Fill: the active panel shows every result; the window closes.
    void onFeelListbox();
    // Go to: the active panel opens the result under the cursor; the window closes.
    void onGoFile();
    void onClose();

protected:
    // Every way of closing: stops polling, cancels the search and waits for it, lets the
    // command go and empties the results.
    void closeEvent(QCloseEvent* event) override;

private:
    void resetUpdateTimer();
    void detachCommand();

    JUPFilesView* foundList;
    QComboBox* searchPath;
    QComboBox* searchText;
    QCheckBox* checkTextFlag;
    QCheckBox* checkCaseSensitive;
    QCheckBox* checkWholeWord;
    QCheckBox* checkScanArchives;
    QPushButton* buttonSearch;
    QPushButton* buttonFillList;
    QPushButton* buttonGoFile;
    QPushButton* buttonClose;
    std::shared_ptr<wyn::command::wyn_command> keep_ptr;
    wyn::command::wyn_find_command* command = nullptr;
    QTimer checkRunningTimer;
};
