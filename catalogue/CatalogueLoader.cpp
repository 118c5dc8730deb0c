#include "CatalogueLoader.h"

#include "CatalogueStore.h"

#include "platform/ado/Exception.h"

// An address the search cannot read only leaves that son unfound by address;
// the loading goes on as it did before there was a search.
void CatalogueLoader::address(const ado::TField *sonurl, std::string &out) {
    out.clear();
    if (!sonurl)
        return;
    try {
        sonurl->narrowInto(out); // Null fails as it converts: an empty address too
    } catch (const ado::Exception &) {
        out.clear();
    }
}

void CatalogueLoader::load() {
    // The whole load answers from one reading of the file, however often another
    // program changes it meanwhile; a lookup afterwards looks at the file again.
    struct Pin {
        ado::TADOConnection &connection;
        explicit Pin(ado::TADOConnection &c) : connection(c) { connection.setPinned(true); }
        ~Pin() { connection.setPinned(false); }
    } pin(*store_.ADOConnection1);
    store_.openRootListing();
    ado::TADOQuery &roots = *store_.ADOQuery1;
    ado::TADOQuery &parents = *store_.ADOQuery2;
    ado::TADOQuery &sons = *store_.ADOQuery3;
    const QString rootname = QStringLiteral("rootname");
    const QString parentname = QStringLiteral("parentname");
    const QString sonname = QStringLiteral("sonname");
    const QString sonurl = QStringLiteral("sonurl");

    if (roots.Eof())
        return;
    std::string sonText, url; // a son's, their room used again for the next
    // Each loop runs as many times as its count said right after the open.
    const int rootCount = roots.RecordCount();
    for (int r = 0; r < rootCount; ++r) {
        const std::string rootText = roots.FieldByName(rootname)->Value().toNarrow();
        const CatalogueTree::Node root = tree_.addTopLevel(rootText);
        store_.openParentListing();
        const int parentCount = parents.RecordCount();
        for (int p = 0; p < parentCount; ++p) {
            const std::string parentText = parents.FieldByName(parentname)->Value().toNarrow();
            const CatalogueTree::Node parent = tree_.addChild(root, parentText);
            store_.openSonListing();
            const int sonCount = sons.RecordCount();
            // The listing's fields, looked up once it has a row (a listing without
            // one asks for none), stand for every row it holds.
            const ado::TField *sonField = nullptr;
            const ado::TField *urlField = nullptr;
            for (int s = 0; s < sonCount; ++s) {
                if (!sonField) {
                    sonField = sons.FieldByName(sonname);
                    if (sonAdded_)
                        urlField = sons.FindField(sonurl);
                }
                sonField->narrowInto(sonText);
                const CatalogueTree::Node son = tree_.addChild(parent, sonText);
                if (sonAdded_) {
                    address(urlField, url);
                    sonAdded_({son, rootText, parentText, sonText, url});
                }
                sons.Next();
            }
            parents.Next();
        }
        roots.Next();
    }
}
