// The scanner of a workbook's XML (tools/kvizomat-tool/xmlstream): the tokens of well-formed
// documents, references, line ends, CDATA sections and the attributes' values taken as XML takes
// them; every document that is not well-formed, not UTF-8, or holds what XML cannot (a control
// character, a broken sequence, a document's own entity) fails; and each of them the same
// whether the device gives the whole document at once or a byte at a time, so that no token is
// cut where the bytes read end. A run of text past the bound is held only to it, and counted.
#include "tools/kvizomat-tool/xmlstream.h"

#include <QBuffer>
#include <QtTest>

#include <string>

Q_DECLARE_METATYPE(std::string)

namespace {

// The tokens as one line: <name> </name> 'text' #count, and "." for the end or "!" for a failure.
std::string trace(const QByteArray& document, qint64 block = qint64{64} << 10) {
    QBuffer in;
    in.setData(document);
    in.open(QIODevice::ReadOnly);
    XmlStream xml(in, block);
    std::string out;
    for (int guard = 0; guard < 100000; ++guard) {
        switch (xml.readNext()) {
        case XmlStream::StartElement:
            out += "<" + std::string(xml.name()) + ">";
            break;
        case XmlStream::EndElement:
            out += "</" + std::string(xml.name()) + ">";
            break;
        case XmlStream::Characters:
            out += "'" + std::string(xml.text()) + "'";
            break;
        case XmlStream::Comment:
            out += "#" + std::string(xml.text());
            break;
        case XmlStream::EndDocument:
            return out + ".";
        case XmlStream::Invalid:
            return out + "!";
        default:
            return out + "?";
        }
    }
    return out + " (no end)";
}

std::string failsAfter(const std::string& tokens) {
    return tokens + "!";
}

} // namespace

class XmlStreamTests : public QObject {
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void attributes_data();
    void attributes();
    void underscoreNoted();
    void longText();
    void deepAndWide();
};

void XmlStreamTests::tokens_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<std::string>("expected");
    const auto row = [](const char* name, const QByteArray& document, const std::string& expected) {
        QTest::newRow(name) << document << expected;
    };
    // Well-formed.
    row("elements and text", "<a><b>x</b><c/>y</a>", "<a><b>'x'</b><c></c>'y'</a>.");
    row("declaration, blanks around the root",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a>x</a>\n  ",
        "<a>'x'</a>.");
    row("byte order mark", "\xEF\xBB\xBF<a>x</a>", "<a>'x'</a>.");
    row("prefixes left out", "<x:a xmlns:x=\"u\"><x:b/></x:a>", "<a><b></b></a>.");
    row("blanks inside tags", "<a  b = 'v' ><c\t/></a\n>", "<a><c></c></a>.");
    row("XML's own entities and references",
        "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x10FFFF;&#x00e9;</a>",
        "<a>'<>&'\"A\xF4\x8F\xBF\xBF\xC3\xA9'</a>.");
    row("letters beyond ASCII", "<a>\xC4\x8D\xC4\x87\xC5\xBE\xE2\x80\x94\xF0\x9F\x98\x80</a>",
        "<a>'\xC4\x8D\xC4\x87\xC5\xBE\xE2\x80\x94\xF0\x9F\x98\x80'</a>.");
    row("line ends as XML takes them", "<a>1\r\n2\r3\n4</a>", "<a>'1\n2\n3\n4'</a>.");
    // Far enough from a tag that, read in pieces, each falls across the end of what was read.
    row("far from a tag",
        "<a>0123456789\r\n0123456789&amp;0123456789\xC4\x8D"
        "0123456789\r</a>",
        "<a>'0123456789\n0123456789&0123456789\xC4\x8D"
        "0123456789\n'</a>.");
    row("a reference to a line end kept", "<a>1&#13;&#10;2</a>", "<a>'1\r\n2'</a>.");
    row("CDATA and comments within a run are one text", "<a>x<![CDATA[<&>]]]]>y<!-- n -->z</a>",
        "<a>'x<&>]]yz'</a>.");
    row("a comment alone gives nothing", "<a><!-- c --></a>", "<a></a>.");
    row("comments and instructions outside the root", "<!-- c --><?pi x?><a/><!-- d --><?pi?>",
        "<a></a>.");
    row("an instruction inside", "<a>x<?pi y?>z</a>", "<a>'x''z'</a>.");
    row("a DOCTYPE passed over", "<!DOCTYPE a [<!ELEMENT a ANY><!-- ']' -->]><a>x</a>",
        "<a>'x'</a>.");
    row("a declaration in ASCII", "<?xml version='1.0' encoding='us-ascii'?><a/>", "<a></a>.");
    row("blanks only between tags", "<a> <b/>\n</a>", "<a>' '<b></b>'\n'</a>.");
    // Not well-formed, or not a document this reader takes: what came before is given first.
    row("empty", "", "!");
    row("blanks only", "  \n", "!");
    row("cut within an element", "<a><b>x", failsAfter("<a><b>"));
    row("cut within a tag", "<a><b c=\"1", failsAfter("<a>"));
    row("cut within a reference", "<a>x&am", failsAfter("<a>"));
    row("cut within a character", "<a>x\xC4", failsAfter("<a>"));
    row("end tag of another", "<a><b></a>", failsAfter("<a><b>"));
    row("end tag with nothing open", "<a/></a>", failsAfter("<a></a>"));
    row("a second root", "<a/><b/>", failsAfter("<a></a>"));
    row("text before the root", "x<a/>", "!");
    row("text after the root", "<a/>x", failsAfter("<a></a>"));
    row("an entity the document declares", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
        failsAfter("<a>"));
    row("an unknown entity", "<a>&nbsp;</a>", failsAfter("<a>"));
    row("a bare ampersand", "<a>x & y</a>", failsAfter("<a>"));
    row("a reference to no character", "<a>&#0;</a>", failsAfter("<a>"));
    row("a reference to a surrogate", "<a>&#xD800;</a>", failsAfter("<a>"));
    row("a reference past Unicode", "<a>&#x110000;</a>", failsAfter("<a>"));
    row("a reference of no digits", "<a>&#x;</a>", failsAfter("<a>"));
    row("a control character", "<a>x\x01y</a>", failsAfter("<a>"));
    row("a broken sequence", "<a>x\xC3(y</a>", failsAfter("<a>"));
    row("an overlong sequence", "<a>\xC0\xAF</a>", failsAfter("<a>"));
    row("an encoded surrogate", "<a>\xED\xA0\x80</a>", failsAfter("<a>"));
    row("U+FFFE", "<a>\xEF\xBF\xBE</a>", failsAfter("<a>"));
    row("UTF-16", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10), "!");
    row("another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a/>", "!");
    row("a declaration not at the start", " <?xml version=\"1.0\"?><a/>", "!");
    row("a declaration without a version", "<?xml encoding=\"UTF-8\"?><a/>", "!");
    row("an attribute twice", "<a b=\"1\" b=\"2\"/>", "!");
    row("an attribute without quotes", "<a b=1/>", "!");
    row("an attribute without a value", "<a b/>", "!");
    row("attributes not apart", "<a b=\"1\"c=\"2\"/>", "!");
    row("a < in a value", "<a b=\"<\"/>", "!");
    row("a name begun with a digit", "<1a/>", "!");
    row("a tag with no name", "< a/>", "!");
    row("a CDATA section outside the root", "<![CDATA[x]]><a/>", "!");
    row("an unclosed CDATA section", "<a><![CDATA[x</a>", failsAfter("<a>"));
    row("an unclosed comment", "<a><!-- x</a>", failsAfter("<a>"));
    row("a DOCTYPE after the root", "<a/><!DOCTYPE a>", failsAfter("<a></a>"));
    row("a tag longer than any sheet's",
        "<a b=\"" + QByteArray(int(XmlStream::TagRoom), 'x') + "\"/>", "!");
}

void XmlStreamTests::tokens() {
    QFETCH(QByteArray, document);
    QFETCH(std::string, expected);
    // The whole at once, then read in pieces of every small size: the same tokens.
    for (qint64 block : {qint64{64} << 10, qint64{1}, qint64{2}, qint64{3}, qint64{5}, qint64{8}})
        QCOMPARE(QString::fromStdString(trace(document, block)), QString::fromStdString(expected));
}

void XmlStreamTests::attributes_data() {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("namespaced");
    QTest::addColumn<QString>("expected"); // "-" for none
    QTest::newRow("plain") << QByteArray("<c r=\"A1\" t='s'/>") << "t" << false << "s";
    QTest::newRow("missing") << QByteArray("<c r=\"A1\"/>") << "t" << false << "-";
    QTest::newRow("empty value") << QByteArray("<c t=\"\"/>") << "t" << false << "";
    QTest::newRow("prefix left out")
        << QByteArray("<s xmlns:r=\"u\" r:id=\"rId1\"/>") << "id" << false << "rId1";
    QTest::newRow("namespaced asked, has a prefix")
        << QByteArray("<s xmlns:r=\"u\" id=\"1\" r:id=\"rId1\"/>") << "id" << true << "rId1";
    QTest::newRow("namespaced asked, has none")
        << QByteArray("<s id=\"1\"/>") << "id" << true << "-";
    QTest::newRow("a namespace's declaration is none")
        << QByteArray("<s xmlns=\"u\" xmlns:r=\"v\"/>") << "xmlns" << false << "-";
    QTest::newRow("references") << QByteArray("<a v=\"&lt;&amp;&#x41;&quot;'\"/>") << "v" << false
                                << "<&A\"'";
    QTest::newRow("blanks become spaces")
        << QByteArray("<a v=\"1\t2\n3\r\n4\r5\"/>") << "v" << false << "1 2 3 4 5";
    QTest::newRow("references to blanks kept")
        << QByteArray("<a v=\"1&#9;2&#10;3\"/>") << "v" << false << "1\t2\n3";
    QTest::newRow("a value taken beside one as it stands")
        << QByteArray("<a x=\"&amp;1\" y=\"2\" z=\"&amp;3\"/>") << "z" << false << "&3";
    QTest::newRow("letters") << QByteArray("<a v=\"\xC4\x8Dup\"/>") << "v" << false
                             << QString::fromUtf8("\xC4\x8Dup");
}

void XmlStreamTests::attributes() {
    QFETCH(QByteArray, tag);
    QFETCH(QString, local);
    QFETCH(bool, namespaced);
    QFETCH(QString, expected);
    for (qint64 block : {qint64(1) << 20, qint64(1), qint64(3)}) {
        QBuffer in(&tag);
        in.open(QIODevice::ReadOnly);
        XmlStream xml(in, block);
        QCOMPARE(xml.readNext(), XmlStream::StartElement);
        const std::string name = local.toStdString();
        const auto value = xml.attribute(std::string_view(name), namespaced);
        QCOMPARE(value ? QString::fromUtf8(value->data(), qsizetype(value->size())) : QString("-"),
                 expected);
        QCOMPARE(xml.readNext(), XmlStream::EndElement);
        QCOMPARE(xml.readNext(), XmlStream::EndDocument);
    }
}

// A text known to hold no underscore is taken without a search for the escapes that begin with
// one; each way one can come is noted, whatever the pieces the bytes come in.
void XmlStreamTests::underscoreNoted() {
    const std::pair<QByteArray, bool> cases[] = {
        {"<a>xy\xC4\x8Dz</a>", false},  {"<a>x_x0009_y</a>", true},
        {"<a>x&#95;x0009_</a>", true},  {"<a>x&#x5F;</a>", true},
        {"<a><![CDATA[_]]></a>", true}, {"<a>0123456789012345_</a>", true},
        {"<a>x&amp;y&#10;z</a>", false}};
    for (const auto& [document, underscore] : cases)
        for (qint64 block : {qint64(1) << 20, qint64(1), qint64(4)}) {
            QBuffer in;
            in.setData(document);
            in.open(QIODevice::ReadOnly);
            XmlStream xml(in, block);
            QCOMPARE(xml.readNext(), XmlStream::StartElement);
            QCOMPARE(xml.readNext(), XmlStream::Characters);
            QVERIFY2(xml.textMayHoldUnderscore() == underscore, document.constData());
            QVERIFY(xml.textMayHoldUnderscore() || xml.text().find('_') == std::string_view::npos);
        }
}

// A run of text far past the bound: held to it, cut before a character and never within one,
// the rest counted, whatever the pieces the bytes come in; a short run after it is whole again.
void XmlStreamTests::longText() {
    const QByteArray letter = "\xC4\x8D"; // two bytes
    const int letters = 300000;
    const QByteArray document = "<a><t>x" + letter.repeated(letters) + "&amp;</t><t>ok</t></a>";
    const size_t total = 1 + 2 * size_t(letters) + 1;
    for (qint64 block : {qint64(1) << 20, qint64(4093), qint64(7)}) {
        QBuffer in;
        in.setData(document);
        in.open(QIODevice::ReadOnly);
        XmlStream xml(in, block);
        QCOMPARE(xml.readNext(), XmlStream::StartElement);
        QCOMPARE(xml.readNext(), XmlStream::StartElement);
        QCOMPARE(xml.readNext(), XmlStream::Characters);
        const std::string held(xml.text());
        QVERIFY(held.size() <= XmlStream::TextRun && held.size() >= XmlStream::TextRun - 1);
        QCOMPARE(held.substr(0, 3), std::string("x\xC4\x8D"));
        QVERIFY((static_cast<unsigned char>(held.back()) & 0xC0) == 0x80); // a letter's end
        QCOMPARE(xml.readNext(), XmlStream::Comment);
        bool ok = false;
        const quint64 dropped = toUnsigned(xml.text(), &ok);
        QVERIFY(ok);
        QCOMPARE(held.size() + dropped, total);
        QCOMPARE(xml.readNext(), XmlStream::EndElement);
        QCOMPARE(xml.readNext(), XmlStream::StartElement);
        QCOMPARE(xml.readNext(), XmlStream::Characters);
        QCOMPARE(xml.text(), std::string_view("ok"));
    }
}

// As deep as a document may nest and no deeper; as many attributes as fit in a tag, each apart.
void XmlStreamTests::deepAndWide() {
    const auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    };
    QVERIFY(trace(nested(int(XmlStream::MaxDepth))).ends_with("</a>."));
    QVERIFY(trace(nested(int(XmlStream::MaxDepth) + 1)).ends_with("<a>!"));

    QByteArray wide = "<a";
    for (int i = 0; i < 2000; ++i)
        wide += " n" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    QBuffer in;
    in.setData(wide + "/>");
    in.open(QIODevice::ReadOnly);
    XmlStream xml(in);
    QCOMPARE(xml.readNext(), XmlStream::StartElement);
    QCOMPARE(xml.attribute(std::string_view("n1999")), std::optional<std::string_view>("1999"));
    QBuffer twice;
    twice.setData(wide + " n7=\"x\"/>");
    twice.open(QIODevice::ReadOnly);
    XmlStream again(twice);
    QCOMPARE(again.readNext(), XmlStream::Invalid);
}

QTEST_GUILESS_MAIN(XmlStreamTests)
#include "xmlstream_tests.moc"
