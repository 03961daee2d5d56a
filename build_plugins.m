function folder = build_plugins(folder)
% BUILD_PLUGINS  Build the blockdct plug-ins with this program's mex command.
%   BUILD_PLUGINS builds every plug-in from the sources beside this file, with
%   the mex command of the MATLAB or GNU Octave it runs in, into
%   build/prompt/matlab or build/prompt/octave under this folder, copies each
%   plug-in's help file beside it and prints where they are.
%   BUILD_PLUGINS(FOLDER) builds them into FOLDER instead.
%   F = BUILD_PLUGINS(...) also returns the folder.
%
%   The core's files are compiled one by one with the options that keep the
%   results the same to the last bit: no fused multiply-add, no reordering of
%   sums, no 80-bit x87 arithmetic; each SIMD path's file is compiled for its
%   instruction set alone (the running CPU picks the path). Compilers: GCC
%   and Clang (Linux, macOS, MinGW on Windows) and Microsoft Visual C++.
%
%   Use them with addpath(F).

  root = fileparts(mfilename('fullpath'));
  inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if nargin < 1
    if inOctave
      folder = fullfile(root, 'build', 'prompt', 'octave');
    else
      folder = fullfile(root, 'build', 'prompt', 'matlab');
    end
  end
  objects = tempname();
  if inOctave
    refuse_unpassable_paths({root, objects});
  end
  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  compiler = compiler_family(inOctave);
  x86 = target_is_x86(inOctave);
  coreDir = fullfile(root, 'core');
  tilingDir = fullfile(root, 'tiling');
  includes = {['-I', fullfile(coreDir, 'include')], ['-I', coreDir], ['-I', tilingDir]};
  mkdir(objects);
  cleanup = onCleanup(@() remove_folder(objects));

  % The core, file by file, each with its own options: the files this target
  % builds and their options are core/sources.txt's.
  table = read_table(fullfile(coreDir, 'sources.txt'));
  kinds = build_kinds(compiler, x86);
  everyFile = [table_options(table, '*', kinds), ' ', prompt_options(root, compiler)];
  objectFiles = {};
  for k = 1:numel(table.files)
    [options, built] = table_options(table, table.files{k}, kinds);
    if built
      objectFiles{end + 1} = compile(inOctave, compiler, fullfile(coreDir, table.files{k}), includes, ...
                                     [everyFile, ' ', options], objects); %#ok<AGROW>
    end
  end
  % The whole-array layer, over the core (its threads need nothing more).
  sources = dir(fullfile(tilingDir, '*.cpp'));
  for k = 1:numel(sources)
    objectFiles{end + 1} = compile(inOctave, compiler, fullfile(tilingDir, sources(k).name), includes, ...
                                   everyFile, objects); %#ok<AGROW>
  end

  % Each plug-in: its gateway, linked with the core's objects, and its help file.
  gateways = fullfile(root, 'gateways');
  names = plugin_names(root);
  for k = 1:numel(names)
    link(inOctave, compiler, fullfile(gateways, [names{k}, '.cpp']), includes, ...
         everyFile, objectFiles, objects, folder, names{k});
    write_help(fullfile(gateways, 'help'), fullfile(folder, [names{k}, '.m']), names, k);
  end
  fprintf('blockdct: the plug-ins are in %s\n  (use them with addpath(''%s''))\n', folder, folder);
  if nargout == 0
    clear folder;
  end
end

% The plug-ins: the build's one list of them, in cmake/Plugins.cmake.
function names = plugin_names(root)
  file = fullfile(root, 'cmake', 'Plugins.cmake');
  list = regexp(fileread(file), 'set\(BLOCKDCT_PLUGINS\s+([^)]*)\)', 'tokens', 'once');
  if isempty(list)
    error('build_plugins:noList', 'build_plugins: no plug-in list in %s', file);
  end
  names = regexp(strtrim(list{1}), '\s+', 'split');
end

% The help file of plug-in k from its pair's template in the folder help,
% expanded step by step as the CMake build expands it (gateways/CMakeLists.txt
% says how): the shared paragraphs, the direction's words, the names.
function write_help(help, target, names, k)
  name = names{k};
  pair = regexp(name, '^cos(fwd|inv)_(.+)$', 'tokens', 'once');
  if isempty(pair)
    error('build_plugins:noHelpTemplate', ...
          'build_plugins: %s is named neither cosfwd_<pair> nor cosinv_<pair>: no help template', name);
  end
  text = fileread(fullfile(help, ['cos_', pair{2}, '.m.in']));
  paragraphs = dir(fullfile(help, 'paragraphs', '*.txt'));
  for p = 1:numel(paragraphs)
    [~, word] = fileparts(paragraphs(p).name);
    paragraph = regexprep(fileread(fullfile(help, 'paragraphs', paragraphs(p).name)), '\r?\n$', '', 'once');
    text = strrep(text, ['@', upper(word), '@'], paragraph);
  end
  kept = '$1';
  if strcmp(pair{1}, 'inv')
    kept = '$2';
  end
  text = regexprep(text, '@\{([^|}]*)\|([^}]*)\}@', kept);
  others = upper(names([1:k - 1, k + 1:end]));
  text = strrep(text, '@NAME_UPPER@', upper(name));
  text = strrep(text, '@NAME@', name);
  text = strrep(text, '@SEE_ALSO@', strjoin(others, ', '));
  fid = fopen(target, 'w');
  fwrite(fid, text);
  fclose(fid);
end

% 'gcc', 'clang' or 'msvc': the C++ compiler mex uses.
function family = compiler_family(inOctave)
  if inOctave
    [~, version] = system([strtrim(mkoctfile('-p', 'CXX')), ' --version']);
  else
    selected = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(selected)
      error('build_plugins:noCompiler', 'build_plugins: no C++ compiler is set up for mex (run mex -setup C++)');
    end
    version = [selected.Manufacturer, ' ', selected.Name];
  end
  if ~isempty(regexpi(version, 'microsoft', 'once'))
    family = 'msvc';
  elseif ~isempty(regexpi(version, 'clang', 'once'))
    family = 'clang';
  else
    family = 'gcc';
  end
end

% 0: not x86; 32 or 64: x86 of that width.
function x86 = target_is_x86(inOctave)
  if inOctave
    machine = computer();
  else
    machine = computer('arch');
  end
  if ~isempty(regexp(machine, '^(x86_64|amd64)|^(glnxa64|win64|maci64)$', 'once'))
    x86 = 64;
  elseif ~isempty(regexp(machine, '^i[3-6]86|^(glnx86|win32)$', 'once'))
    x86 = 32;
  else
    x86 = 0;
  end
end

% ---- The options: core/sources.txt, the one table of the core's sources and
% ---- their compile options, which the CMake build and the Octave package read too.

% The table's rules: each a file (or *), a target, a compiler and its options.
function table = read_table(file)
  lines = regexp(fileread(file), '[^\r\n]+', 'match');
  rules = regexp(lines(cellfun(@(l) isempty(regexp(l, '^[#\s]', 'once')), lines)), '\s+', 'split');
  table.rules = rules;
  files = cellfun(@(r) r{1}, rules, 'UniformOutput', false);
  table.files = unique(files(~strcmp(files, '*')));
end

% What the table calls this target and this compiler.
function kinds = build_kinds(compiler, x86)
  kinds.targets = {'any'};
  if x86 ~= 0
    kinds.targets{end + 1} = 'x86';
  else
    kinds.targets{end + 1} = 'other';
  end
  if x86 == 32
    kinds.targets{end + 1} = 'x86-32';
    if ispc()
      kinds.targets{end + 1} = 'win32';
    end
  end
  kinds.compilers = {'any', compiler};
  if any(strcmp(compiler, {'gcc', 'clang'}))
    kinds.compilers{end + 1} = 'gnu';
  end
end

% The options of the table's rules for FILE that hold here, in the table's
% order; BUILT: whether a rule names FILE for this target at all.
function [options, built] = table_options(table, file, kinds)
  options = '';
  built = false;
  for k = 1:numel(table.rules)
    rule = table.rules{k};
    if strcmp(rule{1}, file) && any(strcmp(rule{2}, kinds.targets))
      built = true;
      if any(strcmp(rule{3}, kinds.compilers))
        options = strtrim([options, ' ', strjoin(rule(4:end), ' ')]);
      end
    end
  end
end

% What only this build adds: the C++ standard the sources are written to,
% which mex does not name (and a compiler older than GCC 11 does not default
% to); and, for Visual C++ before Visual Studio 2022, which contracted
% multiply-add by default even under /fp:precise, a forced header that turns
% it off in every file, also those without the core's pragma.
function options = prompt_options(root, compiler)
  if strcmp(compiler, 'msvc')
    options = ['/std:c++17 /FI"', fullfile(root, 'cmake', 'no_contraction.h'), '"'];
  else
    options = '-std=c++17';
  end
end

% ---- Driving mex: Octave's takes options from the environment, MATLAB's as
% ---- NAME=VALUE arguments.

function object = compile(inOctave, compiler, source, includes, options, objects)
  [~, stem] = fileparts(source);
  if inOctave
    object = fullfile(objects, [stem, '.o']);
    with_flags(options, @() mex('-c', includes{:}, source, '-o', object));
  else
    mex('-c', includes{:}, flags_argument(compiler, options), source, '-outdir', objects);
    made = dir(fullfile(objects, [stem, '.o*'])); % .o, or .obj on Windows
    object = fullfile(objects, made(1).name);
  end
end

% Octave's mkoctfile passes the output name of a link to the shell unquoted
% (a path with a space becomes two arguments, and the linker removes the file
% the first one names): Octave links in the objects folder, whose path has
% none, and the plug-in is copied from there into the output folder.
function link(inOctave, compiler, gateway, includes, options, objectFiles, objects, folder, name)
  if inOctave
    gatewayObject = compile(inOctave, compiler, gateway, includes, options, objects);
    linked = fullfile(objects, [name, '.mex']);
    with_flags(options, @() mex(gatewayObject, objectFiles{:}, '-o', linked));
    copy_file(linked, fullfile(folder, [name, '.mex']));
  else
    mex(includes{:}, flags_argument(compiler, options), gateway, objectFiles{:}, ...
        '-outdir', folder, '-output', name);
  end
end

% Octave's mex passes each argument to a shell inside double quotes, where
% these characters keep a meaning, and the link's output name unquoted (see
% link): such a path is refused before anything is built or written.
function refuse_unpassable_paths(paths)
  unpassable = '["$`]';
  if ~ispc()
    unpassable = '["$`\\]';
  end
  for k = 1:numel(paths)
    if ~isempty(regexp(paths{k}, unpassable, 'once'))
      error('build_plugins:unpassablePath', ...
            'build_plugins: Octave''s mex cannot be given the path %s: it holds a double quote, $, ` or \\.', paths{k});
    end
  end
  if ~isempty(regexp(paths{end}, '\s', 'once'))
    error('build_plugins:unpassablePath', ...
          ['build_plugins: the temporary folder %s holds a space, which Octave''s mex cannot link into; ', ...
           'set TMPDIR to a folder whose path has none.'], paths{end});
  end
end

% Copies the file's bytes, with no shell in between.
function copy_file(source, target)
  in = fopen(source, 'r');
  bytes = fread(in, Inf, '*uint8');
  fclose(in);
  out = fopen(target, 'w');
  if out < 0
    error('build_plugins:cannotWrite', 'build_plugins: cannot write %s', target);
  end
  fwrite(out, bytes);
  fclose(out);
end

function argument = flags_argument(compiler, options)
  if strcmp(compiler, 'msvc')
    argument = ['COMPFLAGS=$COMPFLAGS ', options];
  else
    argument = ['CXXFLAGS=$CXXFLAGS ', options];
  end
end

function remove_folder(folder)
  delete(fullfile(folder, '*'));
  rmdir(folder);
end

% Runs build() with options added to Octave's CXXFLAGS, then restores them.
function with_flags(options, build)
  saved = getenv('CXXFLAGS');
  base = saved;
  if isempty(base)
    base = mkoctfile('-p', 'CXXFLAGS');
  end
  setenv('CXXFLAGS', [strtrim(base), ' ', options]);
  restore = onCleanup(@() setenv('CXXFLAGS', saved));
  build();
end
