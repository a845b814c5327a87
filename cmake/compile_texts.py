#!/usr/bin/env python3
"""Compiles the text catalogue (one .po file per language) into a C++ table, or checks the
sources against it.

`table` fails when a text lacks a language, is empty, or names other placeholders in one language
than in another. `uses` fails when the sources use a text the catalogue lacks or the catalogue
holds a text no source uses, and touches STAMP when they agree. The two are apart so that a change
of a source reruns only the check, never the table.

usage: compile_texts.py table OUTPUT.cpp LANG=FILE.po...
       compile_texts.py uses STAMP SOURCES.list LANG=FILE.po...
"""
import re
import sys

KEY = re.compile(r'^[a-z0-9]+(?:[.-][a-z0-9]+)*$')
PLACEHOLDER = re.compile(r'\{([a-z][a-z0-9-]*)\}')
# A text is named in the sources only as Text("key" or TextKey("key", so that this scan finds
# every use and a key is never built at run time.
USE = re.compile(r'\b(?:Text|TextKey)\(\s*"([^"]*)"')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\'}


class CatalogueError(Exception):
    pass


def unquote(literal, where):
    if len(literal) < 2 or literal[0] != '"' or literal[-1] != '"':
        raise CatalogueError(f'{where}: expected a quoted string')
    out = []
    body = literal[1:-1]
    i = 0
    while i < len(body):
        c = body[i]
        if c == '\\':
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise CatalogueError(f'{where}: unknown escape')
            out.append(ESCAPES[body[i + 1]])
            i += 2
        elif c == '"':
            raise CatalogueError(f'{where}: unescaped quote')
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def read_po(path):
    """Returns {msgid: msgstr} without the header entry."""
    entries = {}
    field = None
    current = {}

    def finish(lineno):
        nonlocal current
        if 'msgid' in current:
            if 'msgstr' not in current:
                raise CatalogueError(f'{path}:{lineno}: msgid without msgstr')
            key = current['msgid']
            if key:
                if key in entries:
                    raise CatalogueError(f'{path}:{lineno}: "{key}" is in the file twice')
                entries[key] = current['msgstr']
        current = {}

    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    for lineno, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f'{path}:{lineno}'
        if not line or line.startswith('#'):
            if not line:
                finish(lineno)
            continue
        if line.startswith('msgctxt') or line.startswith('msgid_plural') or line.startswith('msgstr['):
            raise CatalogueError(f'{where}: contexts and plural forms are not used here')
        if line.startswith('msgid '):
            finish(lineno)
            field = 'msgid'
            current[field] = unquote(line[len('msgid '):].strip(), where)
        elif line.startswith('msgstr '):
            if 'msgid' not in current:
                raise CatalogueError(f'{where}: msgstr without msgid')
            field = 'msgstr'
            current[field] = unquote(line[len('msgstr '):].strip(), where)
        elif line.startswith('"'):
            if field is None or field not in current:
                raise CatalogueError(f'{where}: a continuation line outside an entry')
            current[field] += unquote(line, where)
        else:
            raise CatalogueError(f'{where}: cannot read this line')
    finish(len(lines))
    return entries


def check_placeholders(key, text, where):
    stripped = text.replace('{{', '').replace('}}', '')
    names = set(PLACEHOLDER.findall(stripped))
    leftover = PLACEHOLDER.sub('', stripped)
    if '{' in leftover or '}' in leftover:
        raise CatalogueError(f'{where}: "{key}" has a brace that is not a placeholder (write {{{{ or }}}})')
    return names


def check(catalogues):
    languages = list(catalogues)
    keys = set()
    for entries in catalogues.values():
        keys |= set(entries)
    problems = []
    for key in sorted(keys):
        if not KEY.match(key):
            problems.append(f'"{key}": a key is lower-case words joined by dots and dashes')
        names = None
        for lang in languages:
            text = catalogues[lang].get(key)
            if text is None:
                problems.append(f'"{key}" has no {lang} text')
                continue
            if not text:
                problems.append(f'"{key}" has an empty {lang} text')
                continue
            try:
                these = check_placeholders(key, text, lang)
            except CatalogueError as e:
                problems.append(str(e))
                continue
            if names is None:
                names = these
            elif these != names:
                problems.append(f'"{key}": the placeholders differ between languages '
                                f'({", ".join(sorted(names))} / {", ".join(sorted(these))})')
    return sorted(keys), problems


def used_keys(source_list):
    used = {}
    with open(source_list, encoding='utf-8') as f:
        sources = [line.strip() for line in f if line.strip()]
    for path in sources:
        with open(path, encoding='utf-8') as src:
            for lineno, line in enumerate(src, 1):
                for key in USE.findall(line):
                    used.setdefault(key, f'{path}:{lineno}')
    return used


def cpp_literal(text):
    out = ['"']
    for byte in text.encode('utf-8'):
        c = chr(byte)
        if c == '"' or c == '\\':
            out.append('\\' + c)
        elif c == '\n':
            out.append('\\n')
        elif c == '\t':
            out.append('\\t')
        elif 32 <= byte < 127:
            out.append(c)
        else:
            # Octal escapes never swallow a following digit the way hex ones do.
            out.append('\\%03o' % byte)
    out.append('"')
    return ''.join(out)


def read_catalogues(arguments):
    catalogues = {}
    for argument in arguments:
        lang, _, path = argument.partition('=')
        catalogues[lang] = read_po(path)
    return catalogues


def use_problems(keys, source_list):
    used = used_keys(source_list)
    problems = [f'{where}: the text "{key}" is not in the catalogue'
                for key, where in sorted(used.items()) if key not in keys]
    problems += [f'"{key}" is in the catalogue but no source uses it' for key in keys if key not in used]
    return problems


def table_text(catalogues, keys):
    lines = ['// Made from the text catalogue at build time; edit the .po files instead.',
             '#include "common/text_catalogue.h"', '',
             'const TextCatalogueEntry TextCatalogue[] = {']
    for key in keys:
        texts = ', '.join(cpp_literal(catalogues[lang][key]) for lang in catalogues)
        lines.append(f'    {{{cpp_literal(key)}, {{{texts}}}}},')
    lines += ['};', '', 'const std::size_t TextCatalogueSize = sizeof TextCatalogue / sizeof TextCatalogue[0];', '']
    return '\n'.join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(content)


def main(argv):
    mode = argv[1] if len(argv) > 1 else ''
    if not ((mode == 'table' and len(argv) >= 4) or (mode == 'uses' and len(argv) >= 5)):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if mode == 'table':
            catalogues = read_catalogues(argv[3:])
            keys, problems = check(catalogues)
        else:
            keys = sorted(set().union(*read_catalogues(argv[4:]).values()))
            problems = use_problems(keys, argv[3])
    except (CatalogueError, OSError, UnicodeDecodeError) as e:
        print(f'text catalogue: {e}', file=sys.stderr)
        return 1
    if problems:
        for p in problems:
            print(f'text catalogue: {p}', file=sys.stderr)
        return 1
    if mode == 'table':
        write_if_changed(argv[2], table_text(catalogues, keys))
    else:
        with open(argv[2], 'w', encoding='utf-8'):
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
