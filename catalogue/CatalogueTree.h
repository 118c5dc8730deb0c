#pragma once

#include <string>

// Where the loading puts the catalogue: the window implements it on its tree
// widget, the catalogue tool as printed lines. Nodes stand in the order added.
class CatalogueTree {
public:
    // Opaque to the loading: each implementation decides what a node stands for.
    using Node = void *;

    virtual ~CatalogueTree() = default;
    // After the last top-level node. `text` is narrow text (UTF-8).
    virtual Node addTopLevel(const std::string &text) = 0;
    // After the last child of `parent`.
    virtual Node addChild(Node parent, const std::string &text) = 0;
};
