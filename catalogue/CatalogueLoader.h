#pragma once

#include "CatalogueTree.h"

#include <functional>
#include <string>

class CatalogueStore;
namespace ado {
class TField;
}

// Fills a tree from the catalogue: each root, then its parents, then their sons.
// A node is added before its children's listing runs; a failure ends the
// loading there and leaves the nodes added so far. Any number of rows loads.
class CatalogueLoader {
public:
    // A son as it is added, with its address: the son listing already holds
    // sonurl, so the search index needs no second read of sondata. The texts
    // are the loading's own, valid during the call only.
    struct Son {
        CatalogueTree::Node node;
        const std::string &root;
        const std::string &parent;
        const std::string &name;
        const std::string &address; // empty when sonurl is Null or unreadable; a number in its text form
    };
    using SonAdded = std::function<void(const Son &)>;

    CatalogueLoader(CatalogueStore &store, CatalogueTree &tree, SonAdded sonAdded = {})
        : store_(store), tree_(tree), sonAdded_(std::move(sonAdded)) {}
    void load();

private:
    // Of ADOQuery3's current row, into `out`; empty without the field.
    static void address(const ado::TField *sonurl, std::string &out);
    CatalogueStore &store_;
    CatalogueTree &tree_;
    SonAdded sonAdded_;
};

inline void loadCatalogueTree(CatalogueStore &store, CatalogueTree &tree, CatalogueLoader::SonAdded sonAdded = {}) {
    CatalogueLoader(store, tree, std::move(sonAdded)).load();
}
