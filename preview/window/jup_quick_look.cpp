#include "preview/window/jup_quick_look.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeDatabase>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "viewer/core/wyn_encoding_guess.h"
#include "viewer/core/wyn_macos_text_converter.h"
#include "wyn_log.h"

namespace wyn::preview {

namespace {

constexpr qint64 c_text_limit = 256 * 1024;
// Pictures whose decoded size would pass this many mebibytes are shown as the card.
constexpr int c_allocation_limit_mb = 256;

}  // namespace

preview_content read_preview_content(const QString& path, QSize bounds)
{
    preview_content content;
    // Only local files; an archive member, a device or a server path gets the card.
    const QFileInfo info(path);
    if (!path.startsWith('/') || !info.isFile()) return content;
    QImageReader reader(path);
    reader.setAllocationLimit(c_allocation_limit_mb);
    if (reader.canRead()) {
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() * 4 >
                                   qint64(c_allocation_limit_mb) * 1024 * 1024)
            return content;
        if (bounds.isValid() && (size.width() > bounds.width() || size.height() > bounds.height()))
            reader.setScaledSize(size.scaled(bounds, Qt::KeepAspectRatio));
        QImage picture = reader.read();
        if (picture.isNull()) return content;
        content.kind = preview_content::image;
        content.picture = std::move(picture);
        return content;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.inherits("text/plain")) return content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return content;
    content.kind = preview_content::plain_text;
    const QByteArray bytes = file.read(c_text_limit);
    content.text = decode_preview_text(bytes, file.size() > bytes.size());
    return content;
}

QString decode_preview_text(const QByteArray& bytes, bool cut)
{
    using namespace wyn::viewer;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto guess = guess_encoding(data, static_cast<std::uint64_t>(bytes.size()));
    const char* text = bytes.constData() + guess.bom_length;
    const auto length = static_cast<std::uint64_t>(bytes.size()) - guess.bom_length;
    std::wstring shown;
    wyn_macos_text_converter converter;
    std::uint64_t consumed = 0;
    if (converter.init(guess.encoding)) {
        converter.convert(text, length, consumed, shown);
    } else {
        // ASCII: the 7-bit bytes as they are.
        for (std::uint64_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            shown.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : c_invalid_char);
        }
    }
    // A character cut by the read limit is left out rather than shown as invalid.
    for (int i = 0; cut && i < 3 && !shown.empty() && shown.back() == c_invalid_char; ++i)
        shown.pop_back();
    for (wchar_t& c : shown)
        if (c == c_invalid_char) c = static_cast<wchar_t>(QChar::ReplacementCharacter);
    return QString::fromWCharArray(shown.data(), static_cast<qsizetype>(shown.size()));
}

JUPQuickLook* JUPQuickLook::getInstance()
{
    static JUPQuickLook* quickLookInstance = new JUPQuickLook;
    return quickLookInstance;
}

JUPQuickLook::JUPQuickLook() : QWidget(nullptr, Qt::Window)
{
    setObjectName("JUPQuickLook");
    setWindowTitle("Preview");
    // Escape closes the preview whichever of its parts has the keyboard.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::hide);
    resize(640, 480);
    stack_ = new QStackedLayout(this);
    card_ = new QWidget;
    auto* card_layout = new QVBoxLayout(card_);
    card_icon_ = new QLabel;
    card_icon_->setAlignment(Qt::AlignCenter);
    card_text_ = new QLabel;
    card_text_->setObjectName("card");
    card_text_->setTextFormat(Qt::PlainText);
    card_text_->setAlignment(Qt::AlignCenter);
    card_layout->addStretch();
    card_layout->addWidget(card_icon_);
    card_layout->addWidget(card_text_);
    card_layout->addStretch();
    picture_ = new QLabel;
    picture_->setObjectName("picture");
    picture_->setAlignment(Qt::AlignCenter);
    text_ = new QTextEdit;
    text_->setObjectName("text");
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setLineWrapMode(QTextEdit::NoWrap);
    text_->setFocusPolicy(Qt::NoFocus);
    stack_->addWidget(card_);
    stack_->addWidget(picture_);
    stack_->addWidget(text_);
}

void JUPQuickLook::previewSelection(const std::list<std::string>& selection,
                                    const std::string& active_path)
{
    WYN_LOG(1) << "preview panel: preview called";
    createArrayOfItems(selection, active_path);
    if (isVisible()) {
        hide();
    } else {
        show_item(index_to_activate_);
        show();
        raise();
        activateWindow();
    }
    WYN_LOG(1) << "preview panel: preview started";
}

void JUPQuickLook::createArrayOfItems(const std::list<std::string>& selection,
                                      const std::string& active_path)
{
    destroyArrayOfItems();
    int index = 0;
    for (const auto& path : selection) {
        if (index_to_activate_ < 0 && path == active_path) index_to_activate_ = index;
        items_.push_back(QString::fromStdString(path));
        ++index;
    }
    if (index_to_activate_ < 0) index_to_activate_ = 0;
    // Readable from outside, for tests and accessibility tools.
    setProperty("items", items_);
    setProperty("indexToActivate", index_to_activate_);
}

void JUPQuickLook::destroyArrayOfItems()
{
    items_.clear();
    index_to_activate_ = -1;
}

void JUPQuickLook::showEvent(QShowEvent* event)
{
    WYN_LOG(1) << "preview panel: begin preview";
    QWidget::showEvent(event);
}

void JUPQuickLook::hideEvent(QHideEvent* event)
{
    WYN_LOG(1) << "preview panel: end preview";
    ++generation_;  // a read still running is not shown
    setProperty("loading", false);
    QWidget::hideEvent(event);
}

void JUPQuickLook::keyPressEvent(QKeyEvent* event)
{
    WYN_LOG(1) << "preview panel: event fired, event = key " << event->key();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (current_ > 0) show_item(current_ - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (current_ + 1 < items_.size()) show_item(current_ + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        hide();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void JUPQuickLook::show_card(const QString& path)
{
    const QFileInfo info(path);
    const QMimeDatabase mimes;
    const QMimeType type = path.startsWith('/') ? mimes.mimeTypeForFile(info)
                                                : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(info.isDir() ? "folder" : type.iconName(),
                                  QIcon::fromTheme(type.genericIconName()));
    card_icon_->setPixmap(icon.pixmap(96, 96));
    QStringList lines{info.fileName().isEmpty() ? path : info.fileName()};
    if (info.exists()) {
        if (!info.isDir()) lines << QLocale().formattedDataSize(info.size());
        lines << QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    }
    lines << (info.isDir() ? QString("Folder") : type.comment());
    card_text_->setText(lines.join('\n'));
    stack_->setCurrentWidget(card_);
    setProperty("shown", "card");
}

void JUPQuickLook::show_item(int index)
{
    const unsigned generation = ++generation_;
    current_ = index;
    setProperty("currentIndex", current_);
    if (index < 0 || index >= items_.size()) {
        card_icon_->clear();
        card_text_->clear();
        stack_->setCurrentWidget(card_);
        setProperty("shown", "empty");
        return;
    }
    WYN_LOG(1) << "preview panel: item requested, idx = " << index;
    const QString path = items_[index];
    setWindowTitle(QFileInfo(path).fileName());
    show_card(path);
    setProperty("loading", true);
    auto* watcher = new QFutureWatcher<preview_content>(this);
    connect(watcher, &QFutureWatcher<preview_content>::finished, this, [this, watcher, generation] {
        apply(generation, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(read_preview_content, path, size() - QSize(16, 16)));
}

void JUPQuickLook::apply(unsigned generation, const preview_content& content)
{
    if (generation != generation_) return;
    setProperty("loading", false);
    if (content.kind == preview_content::image) {
        picture_->setPixmap(QPixmap::fromImage(content.picture));
        stack_->setCurrentWidget(picture_);
        setProperty("shown", "image");
    } else if (content.kind == preview_content::plain_text) {
        text_->setPlainText(content.text);
        stack_->setCurrentWidget(text_);
        setProperty("shown", "text");
    }
}

bool macos_preview_plugin::preview_file(const std::string& path,
                                        const std::list<std::string>& selection,
                                        const wyn_preview_file_params&)
{
    JUPQuickLook::getInstance()->previewSelection(selection, path);
    return true;
}

std::shared_ptr<wyn_preview_plugin> create_preview_plugin()
{
    return std::make_shared<macos_preview_plugin>();
}

}  // namespace wyn::preview
