#include "ErrorText.h"

// Byte order: every UTF-8 byte of a non-ASCII character (0x80 and up) sorts after '.',
// so a message ending in a Chinese character gets one, as one ending in a letter does.
std::string ErrorText::forBox(const std::string &message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

QString ErrorText::forBox(const QString &message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}
