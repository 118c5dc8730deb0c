#pragma once

#include "CatalogueTree.h"

class CatalogueStore;

// Fills a tree from the catalogue: each root, then its parents, then their sons.
// A node is added before its children's listing runs; a failure ends the
// loading there and leaves the nodes added so far. Any number of rows loads.
class CatalogueLoader {
public:
    CatalogueLoader(CatalogueStore &store, CatalogueTree &tree) : store_(store), tree_(tree) {}
    void load();

private:
    CatalogueStore &store_;
    CatalogueTree &tree_;
};

inline void loadCatalogueTree(CatalogueStore &store, CatalogueTree &tree) { CatalogueLoader(store, tree).load(); }
