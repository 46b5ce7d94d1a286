/*
 * Turns file name bytes into text that can be edited, and edited text back into bytes. Decoding
 * shows each byte that is not part of valid UTF-8 as one replacement character. On the way back,
 * the original is decoded again with its byte offsets, and only the part that differs is encoded
 * anew, so undecodable bytes outside it survive a rename.
 */
#include "ui/jup_name_text.h"

#include <QByteArray>

QString name_to_text(const std::string& bytes, std::vector<std::size_t>* offsets)
{
    // Entry i is the byte where UTF-16 unit i begins, and a last entry holds the byte count. Both
    // halves of a surrogate pair share a start: one 4-byte character gives 0, 0, 4.
    if (offsets) offsets->assign(1, 0);
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead >= 0x80) {
            length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
            const QString one = length && at + length <= bytes.size()
                                    ? QString::fromUtf8(bytes.data() + at, qsizetype(length))
                                    : QString();
            // Valid when it decodes whole and encodes back to the same bytes.
            if (one.isEmpty() || one.toUtf8() != QByteArray(bytes.data() + at, qsizetype(length)))
                length = 0;
            if (length == 0) {
                text += QChar(QChar::ReplacementCharacter);
                length = 1;
            } else {
                text += one;
            }
        } else {
            text += QChar(lead);
        }
        at += length;
        if (offsets) {
            offsets->resize(static_cast<std::size_t>(text.size()), offsets->back());
            offsets->push_back(at);
        }
    }
    return text;
}

std::string text_to_name(const QString& text, const std::string& original)
{
    std::vector<std::size_t> offsets;
    const QString shown = name_to_text(original, &offsets);
    const auto boundary = [&](qsizetype position) {
        return position <= 0 || position >= shown.size() || !shown.at(position).isLowSurrogate();
    };
    qsizetype prefix = 0;
    while (prefix < shown.size() && prefix < text.size() && shown[prefix] == text[prefix])
        ++prefix;
    while (!boundary(prefix)) --prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left, so the two never overlap: "aa" edited to "a" has prefix 1
    // and suffix 0.
    while (suffix < shown.size() - prefix && suffix < text.size() - prefix &&
           shown[shown.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    while (!boundary(shown.size() - suffix)) --suffix;
    // For "a", byte FF, ".txt" with the ending changed to "md", the prefix is 3 and the suffix 0:
    // bytes 0 to 2 are kept and "md" follows.
    const std::size_t head = offsets[static_cast<std::size_t>(prefix)];
    const std::size_t tail = offsets[static_cast<std::size_t>(shown.size() - suffix)];
    return original.substr(0, head) + text.mid(prefix, text.size() - prefix - suffix).toStdString() +
           original.substr(tail);
}
