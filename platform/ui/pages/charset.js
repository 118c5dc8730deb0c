// Runs in the reader's own script world as each page's document is made, before
// the page's scripts. The engine reads a page that names no character set by
// guessing from its first chunk (windows-1252 when that chunk is all ASCII) or
// from the country of its host name (GBK on .cn, Big5 on .hk and .tw). Such a
// page is hidden until its bytes, taken again from the memory cache, have been
// checked; the reader then decodes them anew in place or simply shows the page.
(() => {
    if (window.__orvalinCharset || !/^https?:$/.test(location.protocol))
        return; // checked already: the document was rewritten in place
    const misread = document.characterSet;
    const countryHost = /\.[a-z]{2}\.?$/i.test(location.hostname);
    if (misread !== 'windows-1252' && !(misread !== 'UTF-8' && countryHost))
        return; // the engine's reading is the page's own or its right guess
    const sheet = new CSSStyleSheet();
    sheet.replaceSync('html { visibility: hidden !important; }');
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];

    const state = window.__orvalinCharset = { bytes: null, shown: false };
    const observer = new MutationObserver(() => { if (declaredInHead()) show(); });
    function show() {
        state.shown = true;
        state.bytes = null;
        observer.disconnect();
        document.adoptedStyleSheets = document.adoptedStyleSheets.filter(s => s !== sheet);
    }
    function declaredInHead() {
        for (const meta of document.querySelectorAll('head meta')) {
            if (meta.hasAttribute('charset'))
                return true;
            if (/^content-type$/i.test(meta.httpEquiv) && /charset\s*=/i.test(meta.content))
                return true;
        }
        return false;
    }
    state.show = show;
    state.rewrite = (label) => {
        const text = new TextDecoder(label).decode(state.bytes);
        document.open(); // replaces the document: no new history entry
        document.write(text);
        document.close();
        show();
    };
    observer.observe(document, { childList: true, subtree: true });

    document.addEventListener('DOMContentLoaded', async () => {
        observer.disconnect();
        if (state.shown || declaredInHead())
            return show();
        try {
            // The whole page is in by now, so the cache answers without a request.
            const response = await fetch(location.href, { cache: 'force-cache', credentials: 'include' });
            if (/charset\s*=/i.test(response.headers.get('Content-Type') || ''))
                return show();
            state.bytes = await response.arrayBuffer();
            console.debug('orvalin:charset');
        } catch (e) {
            show();
        }
    }, { once: true });
})();
