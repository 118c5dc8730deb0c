#include "PinyinReadings.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

PinyinReadings::PinyinReadings() {
    UErrorCode status = U_ZERO_ERROR;
    toLatin_.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII; Lower"),
                                                       UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !toLatin_)
        throw std::runtime_error(std::string("ICU cannot make the Han-Latin transliterator: ") + u_errorName(status));
}

PinyinReadings::~PinyinReadings() = default;

const std::vector<PinyinReadings::Polyphone> &PinyinReadings::polyphones() {
    // The readings ICU does not give, as names use them; ICU's own is kept too.
    static const std::vector<Polyphone> table = {
        {U'长', "chang zhang"}, {U'重', "chong zhong"}, {U'朝', "chao zhao"}, {U'行', "hang xing"},
        {U'乐', "le yue"},      {U'大', "da dai"},      {U'都', "du dou"},    {U'厦', "xia sha"},
        {U'番', "pan fan"},     {U'蚌', "beng bang"},   {U'单', "shan dan"},  {U'曾', "zeng ceng"},
        {U'解', "xie jie"},     {U'传', "chuan zhuan"}, {U'藏', "zang cang"}, {U'省', "sheng xing"},
        {U'会', "hui kuai"},    {U'调', "diao tiao"},   {U'参', "can shen"},  {U'莞', "guan wan"},
        {U'六', "liu lu"},      {U'石', "shi dan"},     {U'车', "che ju"},    {U'地', "di de"},
        {U'强', "qiang jiang"}, {U'宿', "su xiu"},      {U'沈', "shen chen"}, {U'乘', "cheng sheng"},
    };
    return table;
}

const std::vector<std::string> &PinyinReadings::of(char32_t c) {
    const auto known = readings_.find(c);
    if (known != readings_.end())
        return known->second;

    icu::UnicodeString text(static_cast<UChar32>(c));
    toLatin_->transliterate(text);
    std::string latin;
    text.toUTF8String(latin);
    std::string reading;
    std::copy_if(latin.begin(), latin.end(), std::back_inserter(reading),
                 [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); });

    std::vector<std::string> all;
    if (!reading.empty())
        all.push_back(reading);
    const auto &table = polyphones();
    const auto polyphone = std::find_if(table.begin(), table.end(), [c](const Polyphone &p) { return p.character == c; });
    if (polyphone != table.end()) {
        std::istringstream words(polyphone->readings);
        for (std::string word; words >> word;)
            if (std::find(all.begin(), all.end(), word) == all.end())
                all.push_back(word);
    }
    return readings_.emplace(c, std::move(all)).first->second;
}
