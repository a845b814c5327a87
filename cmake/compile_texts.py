#!/usr/bin/env python3
"""Compiles the text catalogue (one .po file per language) into a C++ table, or checks the
sources against it.

`table` fails when a text lacks a language, is empty, or names other placeholders in one language
than in another. A text that depends on a number has gettext's plural forms (msgid_plural and
msgstr[0..]), as many as its file's Plural-Forms header names, in every language; the header's
expression, C already, becomes the language's rule in the table. `uses` fails when the sources use
a text the catalogue lacks, a plural text other than through PluralText or a plain one through it,
or the catalogue holds a text no source uses, and touches STAMP when they agree. The two are apart so that a change
of a source reruns only the check, never the table.

usage: compile_texts.py table OUTPUT.cpp LANG=FILE.po...
       compile_texts.py uses STAMP SOURCES.list LANG=FILE.po...
"""
import re
import sys

KEY = re.compile(r'^[a-z0-9]+(?:[.-][a-z0-9]+)*$')
PLACEHOLDER = re.compile(r'\{([a-z][a-z0-9-]*)\}')
# A text is named in the sources only as Text("key", TextKey("key" or PluralText("key", so that
# this scan finds every use and a key is never built at run time.
USE = re.compile(r'\b(Text|TextKey|PluralText)\(\s*"([^"]*)"')
PLURAL_FORMS = re.compile(r'^\s*nplurals\s*=\s*([1-9])\s*;\s*plural\s*=\s*(.+?)\s*;?\s*$')
# What a Plural-Forms expression may hold: n, numbers, C's arithmetic, comparison, logic and ?:.
PLURAL_EXPRESSION = re.compile(r'^(?:\s|n|\d+|[()?:%*/+-]|[<>]=?|[=!]=|&&|\|\||!)*$')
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


class Catalogue:
    """One language's file: its texts by key, a plural text as the list of its forms, and the
    plural rule of its header (count of forms, C expression of n)."""

    def __init__(self, path):
        self.path = path
        self.entries = {}
        self.forms = 0
        self.rule = None


def read_plural_forms(catalogue, header):
    for line in header.split('\n'):
        name, _, value = line.partition(':')
        if name.strip() != 'Plural-Forms':
            continue
        match = PLURAL_FORMS.match(value)
        if not match or not PLURAL_EXPRESSION.match(match.group(2)) or 'n' not in match.group(2):
            raise CatalogueError(f'{catalogue.path}: cannot read the Plural-Forms header')
        catalogue.forms = int(match.group(1))
        catalogue.rule = match.group(2)


def read_po(path):
    """Returns the file's Catalogue."""
    catalogue = Catalogue(path)
    entries = catalogue.entries
    field = None
    current = {}

    def finish(lineno):
        nonlocal current
        if 'msgid' in current:
            key = current['msgid']
            forms = sorted(k for k in current if isinstance(k, int))
            if 'msgid_plural' in current:
                if 'msgstr' in current or not forms or forms != list(range(len(forms))):
                    raise CatalogueError(f'{path}:{lineno}: a plural text takes msgstr[0], msgstr[1]... in turn')
                if current['msgid_plural'] != key:
                    raise CatalogueError(f'{path}:{lineno}: msgid_plural repeats the key')
                text = [current[i] for i in forms]
            elif forms or 'msgstr' not in current:
                raise CatalogueError(f'{path}:{lineno}: msgid without msgstr')
            else:
                text = current['msgstr']
            if key:
                if key in entries:
                    raise CatalogueError(f'{path}:{lineno}: "{key}" is in the file twice')
                entries[key] = text
            else:
                read_plural_forms(catalogue, text)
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
        plural_form = re.match(r'^msgstr\[(\d)\] ', line)
        if line.startswith('msgctxt'):
            raise CatalogueError(f'{where}: contexts are not used here')
        if line.startswith('msgid '):
            finish(lineno)
            field = 'msgid'
            current[field] = unquote(line[len('msgid '):].strip(), where)
        elif line.startswith('msgid_plural ') or line.startswith('msgstr ') or plural_form:
            if 'msgid' not in current:
                raise CatalogueError(f'{where}: {line.split()[0]} without msgid')
            field = int(plural_form.group(1)) if plural_form else line.split()[0]
            if field in current:
                raise CatalogueError(f'{where}: {line.split()[0]} twice in one entry')
            current[field] = unquote(line[line.index(' '):].strip(), where)
        elif line.startswith('"'):
            if field is None or field not in current:
                raise CatalogueError(f'{where}: a continuation line outside an entry')
            current[field] += unquote(line, where)
        else:
            raise CatalogueError(f'{where}: cannot read this line')
    finish(len(lines))
    return catalogue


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
    for catalogue in catalogues.values():
        keys |= set(catalogue.entries)
    problems = []
    for key in sorted(keys):
        if not KEY.match(key):
            problems.append(f'"{key}": a key is lower-case words joined by dots and dashes')
        names = None
        plural = None
        for lang in languages:
            catalogue = catalogues[lang]
            text = catalogue.entries.get(key)
            if text is None:
                problems.append(f'"{key}" has no {lang} text')
                continue
            forms = text if isinstance(text, list) else [text]
            if plural is None:
                plural = isinstance(text, list)
            elif plural != isinstance(text, list):
                problems.append(f'"{key}" has plural forms in one language and not in another')
                continue
            if plural and len(forms) != catalogue.forms:
                problems.append(f'"{key}" has {len(forms)} {lang} forms; its Plural-Forms header names {catalogue.forms}')
                continue
            for form in forms:
                if not form:
                    problems.append(f'"{key}" has an empty {lang} text')
                    continue
                try:
                    these = check_placeholders(key, form, lang)
                except CatalogueError as e:
                    problems.append(str(e))
                    continue
                if names is None:
                    names = these
                elif these != names:
                    problems.append(f'"{key}": the placeholders differ between languages or forms '
                                    f'({", ".join(sorted(names))} / {", ".join(sorted(these))})')
    return sorted(keys), problems


def used_keys(source_list):
    """Returns {key: [(where, the function that names it)...]}."""
    used = {}
    with open(source_list, encoding='utf-8') as f:
        sources = [line.strip() for line in f if line.strip()]
    for path in sources:
        with open(path, encoding='utf-8') as src:
            for lineno, line in enumerate(src, 1):
                for function, key in USE.findall(line):
                    used.setdefault(key, []).append((f'{path}:{lineno}', function))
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


def use_problems(catalogues, source_list):
    texts = {}
    for catalogue in catalogues.values():
        texts.update(catalogue.entries)
    used = used_keys(source_list)
    problems = []
    for key, uses in sorted(used.items()):
        for where, function in uses:
            if key not in texts:
                problems.append(f'{where}: the text "{key}" is not in the catalogue')
            elif isinstance(texts[key], list) != (function == 'PluralText'):
                problems.append(f'{where}: "{key}" is asked through {function}; a text with plural forms '
                                'is asked through PluralText, and only such a text')
    problems += [f'"{key}" is in the catalogue but no source uses it' for key in sorted(texts) if key not in used]
    return problems


def table_text(catalogues, keys):
    plain = [k for k in keys if not any(isinstance(c.entries[k], list) for c in catalogues.values())]
    plural = [k for k in keys if k not in plain]
    lines = ['// Made from the text catalogue at build time; edit the .po files instead.',
             '#include "common/text_catalogue.h"', '',
             'const TextCatalogueEntry TextCatalogue[] = {']
    for key in plain:
        texts = ', '.join(cpp_literal(catalogues[lang].entries[key]) for lang in catalogues)
        lines.append(f'    {{{cpp_literal(key)}, {{{texts}}}}},')
    lines += ['};', '', 'const std::size_t TextCatalogueSize = sizeof TextCatalogue / sizeof TextCatalogue[0];', '',
              'namespace {']
    for number, key in enumerate(plural):
        for lang in catalogues:
            forms = ', '.join(cpp_literal(form) for form in catalogues[lang].entries[key])
            lines.append(f'const char* const Plural{number}_{lang}[] = {{{forms}}};')
    for lang, catalogue in catalogues.items():
        if catalogue.rule:
            lines.append(f'std::size_t Rule_{lang}(unsigned long n) {{ return static_cast<std::size_t>({catalogue.rule}); }}')
        else:
            lines.append(f'std::size_t Rule_{lang}(unsigned long) {{ return 0; }}')
    lines += ['}  // namespace', '', 'const PluralCatalogueEntry PluralCatalogue[] = {']
    for number, key in enumerate(plural):
        forms = ', '.join(f'Plural{number}_{lang}' for lang in catalogues)
        lines.append(f'    {{{cpp_literal(key)}, {{{forms}}}}},')
    if not plural:
        lines.append('    {"", {}},')
    lines += ['};', '',
              f'const std::size_t PluralCatalogueSize = {len(plural)};', '',
              'const PluralRule PluralRules[] = {' + ', '.join(f'{{Rule_{lang}, {max(c.forms, 1)}}}'
                                                              for lang, c in catalogues.items()) + '};', '']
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
            problems = use_problems(read_catalogues(argv[4:]), argv[3])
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
