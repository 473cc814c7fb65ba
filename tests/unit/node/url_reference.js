// Prints, for each entry of a URL corpus, what Node's URL class makes of it:
// one JSON object a line, in corpus order, so that url_test.cpp can compare
// our parser with it field by field.
//
// Usage: node url_reference.js <corpus.jsonl>
'use strict';

const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const out = [];
for (const line of lines) {
    if (line.trim() === '' || line.startsWith('#')) {
        continue;
    }
    const entry = JSON.parse(line);
    try {
        const url = entry.base === undefined ? new URL(entry.input) : new URL(entry.input, entry.base);
        out.push(JSON.stringify({
            ok: true,
            href: url.href,
            origin: url.origin,
            protocol: url.protocol,
            username: url.username,
            password: url.password,
            host: url.host,
            hostname: url.hostname,
            port: url.port,
            pathname: url.pathname,
            search: url.search,
            hash: url.hash,
        }));
    } catch (error) {
        out.push(JSON.stringify({ ok: false, error: String(error.message) }));
    }
}
// One write: console.log would read "%" sequences in its first argument as
// format directives.
process.stdout.write(out.join('\n') + '\n');
