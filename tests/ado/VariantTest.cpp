#include "platform/ado/EOleException.h"
#include "platform/ado/EVariantTypeCastError.h"
#include "platform/ado/Variant.h"

#include <gtest/gtest.h>

#include <functional>

using ado::Variant;

namespace {

std::string failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const ado::EVariantTypeCastError &e) {
        return e.message();
    }
    return "no failure";
}

TEST(Variant, TextForms) {
    const struct {
        Variant value;
        const char *narrow;
    } cases[] = {
        {Variant(), ""},
        {Variant::oleStr(QStringLiteral("人民日报")), "人民日报"},
        {Variant::string("O'Brien"), "O'Brien"},
        {Variant::smallint(-7), "-7"},
        {Variant::integer(42), "42"},
        {Variant::dbl(1.5), "1.5"},
        {Variant::dbl(7), "7"},
        {Variant::dbl(1e20), "1E20"},
        {Variant::dbl(1.25e-5), "1.25E-5"},
        {Variant::currency(12345), "1.2345"},
        {Variant::boolean(true), "True"},
        {Variant::date(40473), "2010-10-22"},
        {Variant::date(40473.5), "2010-10-22 12:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(c.value.toNarrow(), c.narrow);
        EXPECT_EQ(QString::fromStdU16String(c.value.toWide()).toStdString(), c.narrow);
    }
}

TEST(Variant, ConversionFailuresCarryTheClassLibrarysMessage) {
    EXPECT_EQ(failure([] { Variant::null().toNarrow(); }), "Could not convert variant of type (Null) into type (String)");
    EXPECT_EQ(failure([] { Variant::null().toWide(); }), "Could not convert variant of type (Null) into type (OleStr)");
    // A listing that pastes a number after a text prefix: the prefix is no number.
    EXPECT_EQ(failure([] { Variant::string("select * from parentdata where rootname='") + Variant::dbl(7); }),
              "Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(failure([] { Variant::oleStr(QStringLiteral("abc")).toDouble(); }),
              "Could not convert variant of type (OleStr) into type (Double)");
}

TEST(Variant, AddsAsTheClassLibraryDoes) {
    EXPECT_EQ((Variant::string("a'") + Variant::oleStr(QStringLiteral("b")) + Variant::string("'")).toNarrow(), "a'b'");
    EXPECT_EQ((Variant::string("12") + Variant::integer(1)).type(), Variant::Type::Double);
    EXPECT_EQ((Variant::string("12") + Variant::integer(1)).toNarrow(), "13");
    EXPECT_TRUE((Variant::string("x") + Variant::null()).isNull());
    EXPECT_EQ((Variant() + Variant::integer(3)).toNarrow(), "3");
}

TEST(Variant, FromTheEngine) {
    EXPECT_EQ(Variant::fromJet(jet::Value::text("a")).type(), Variant::Type::OleStr);
    EXPECT_EQ(Variant::fromJet(jet::Value::null()).type(), Variant::Type::Null);
    EXPECT_EQ(Variant::fromJet(jet::Value::longInt(5)).type(), Variant::Type::Integer);
    EXPECT_EQ(Variant::fromJet(jet::Value::integer(5)).type(), Variant::Type::Smallint);
    EXPECT_EQ(Variant::fromJet(jet::Value::dbl(5)).type(), Variant::Type::Double);
    EXPECT_EQ(Variant::fromJet(jet::Value::dateTime({1.0})).type(), Variant::Type::Date);
}

// Text from the engine stays UTF-8 until asked for wide; it must act as any OleStr.
TEST(Variant, EngineTextActsAsWideText) {
    for (const char *text : {"", "人民日报", "𠀀 beyond the basic plane", "12"}) {
        SCOPED_TRACE(text);
        const Variant engine = Variant::fromJet(jet::Value::text(text));
        const Variant wide = Variant::oleStr(QString::fromUtf8(text));
        EXPECT_EQ(engine.type(), Variant::Type::OleStr);
        EXPECT_EQ(engine.toNarrow(), wide.toNarrow());
        EXPECT_EQ(engine.toWide(), wide.toWide());
        EXPECT_EQ(engine.toJet().asText(), text);
        const Variant joined = engine + Variant::oleStr(QStringLiteral("!"));
        EXPECT_EQ(joined.type(), Variant::Type::OleStr);
        EXPECT_EQ(joined.toNarrow(), std::string(text) + "!");
        EXPECT_EQ((Variant::string("<") + engine).toNarrow(), std::string("<") + text);
    }
    EXPECT_EQ((Variant::fromJet(jet::Value::text("12")) + Variant::integer(1)).toNarrow(), "13");
    EXPECT_EQ(failure([] { Variant::fromJet(jet::Value::text("abc")).toDouble(); }),
              "Could not convert variant of type (OleStr) into type (Double)");
}

TEST(EOleException, TrimsTheEngineDescription) {
    const struct {
        const char *description;
        std::uint32_t code;
        const char *message;
    } cases[] = {
        {"Not a valid password.", 0x80040E4D, "Not a valid password"},
        {"Could not find file 'x'.", 0x80004005, "Could not find file 'x'"},
        {"trailing . .\r\n\t ", 1, "trailing"},
        {"keeps inner. stops", 1, "keeps inner. stops"},
        {"", 0x80004005, "OLE error 80004005"},
        {" ...\n", 0xAB, "OLE error 000000ab"},
    };
    for (const auto &c : cases) {
        const ado::EOleException e(c.description, c.code);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.errorCode(), c.code);
    }
}

} // namespace
