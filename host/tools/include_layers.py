#!/usr/bin/env python3
"""Fails when host/src's includes form a cycle between files or reach a folder above.

Folders are listed bottom to top; a file may include from its own folder and the folders
listed before it. A folder missing from the list fails too, so a new one gets a place.
"""
import os
import re
import sys

ORDER = ['scroll', 'app', 'content', 'control', 'startup', 'platform', 'platform/dbus', 'platform/gtk', 'record',
         'bridge', 'devices', 'automation', 'net', 'program', '.']


def main(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(('.cpp', '.hpp')):
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(folder, name), encoding='utf-8') as source:
                    files[path] = re.findall(r'^#include "([^"]+)"', source.read(), re.M)
    graph = {path: [i for i in included if i in files] for path, included in files.items()}
    problems = []
    rank = {folder: i for i, folder in enumerate(ORDER)}
    for path, included in graph.items():
        here = os.path.dirname(path) or '.'
        if here not in rank:
            problems.append(f'{path}: folder {here} has no place in the order')
            continue
        for target in included:
            there = os.path.dirname(target) or '.'
            if there in rank and rank[there] > rank[here]:
                problems.append(f'{path} includes {target} from a folder above it')
    state = {}

    def visit(node, stack):
        state[node] = 'open'
        stack.append(node)
        for target in graph[node]:
            if state.get(target) == 'open':
                problems.append('include cycle: ' + ' -> '.join(stack[stack.index(target):] + [target]))
            elif target not in state:
                visit(target, stack)
        stack.pop()
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
