// The preview window: one per process, showing the selected files one at a time.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <list>
#include <memory>
#include <string>

#include "core/services/wyn_viewer_stub.h"

class QStackedLayout;
class QTextEdit;

namespace wyn::preview {

// What the window shows of one file, read away from the main thread.
struct preview_content {
    enum kind_type { card, image, plain_text };
    kind_type kind = card;
    QImage picture;
    QString text;
};

// Reads what is shown of `path`: a picture fitted into `bounds`, the start of a text file,
// or nothing (the card). Never runs or hands the file to another program.
preview_content read_preview_content(const QString& path, QSize bounds);
// The start of a text file as text, in the encoding the viewer would detect; bytes invalid in
// it show as replacement characters. `cut`: the file goes on past these bytes.
QString decode_preview_text(const QByteArray& bytes, bool cut);

class JUPQuickLook : public QWidget {
public:
    static JUPQuickLook* getInstance();

    // Replaces the items, then shows the window or, when it is visible, hides it.
    void previewSelection(const std::list<std::string>& selection, const std::string& active_path);

    int indexToActivate() const { return index_to_activate_; }
    int currentIndex() const { return current_; }
    const QStringList& items() const { return items_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    JUPQuickLook();
    void createArrayOfItems(const std::list<std::string>& selection,
                            const std::string& active_path);
    void destroyArrayOfItems();
    // Shows the item at `index`: the card at once, the content once read.
    void show_item(int index);
    void show_card(const QString& path);
    void apply(unsigned generation, const preview_content& content);

    QStringList items_;
    int index_to_activate_ = -1;
    int current_ = -1;
    unsigned generation_ = 0;
    QStackedLayout* stack_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* card_icon_ = nullptr;
    QLabel* card_text_ = nullptr;
    QLabel* picture_ = nullptr;
    QTextEdit* text_ = nullptr;
};

class macos_preview_plugin : public wyn_preview_plugin {
public:
    bool preview_file(const std::string& path, const std::list<std::string>& selection,
                      const wyn_preview_file_params& params) override;
    ~macos_preview_plugin() override = default;
};

std::shared_ptr<wyn_preview_plugin> create_preview_plugin();

}  // namespace wyn::preview
