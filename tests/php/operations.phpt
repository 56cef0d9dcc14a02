--TEST--
Every operation case (tests/operations/cases) through the PHP methods against the local test service
--SKIPIF--
<?php if (!getenv('ZUD_TEST_SERVICE') || !getenv('ZUD_TEST_CASES')) die('skip no test service'); ?>
--FILE--
<?php
// The case files, read as tests/operations/case_file.hpp reads them.
function read_cases(string $dir): array {
    $cases = [];
    $files = glob("$dir/*.cases");
    sort($files, SORT_STRING);
    foreach ($files as $file) {
        $current = null;
        $lines = [];
        $close = function () use (&$cases, &$current, &$lines) {
            if ($current === null) return;
            while ($lines && end($lines) === '') array_pop($lines);
            $cases[count($cases) - 1]['sections'][$current] = implode("\n", $lines);
            $current = null;
            $lines = [];
        };
        foreach (explode("\n", file_get_contents($file)) as $n => $line) {
            if (str_starts_with($line, '=== ')) {
                $close();
                $cases[] = ['operation' => basename($file, '.cases'), 'where' => basename($file) . ':' . ($n + 1) .
                    ': ' . substr($line, 4), 'sections' => []];
            } elseif (in_array($line, ['params:', 'reply:', 'result:', 'error:', 'sent:', 'sent-hex:'], true)) {
                $close();
                $current = substr($line, 0, -1);
            } elseif ($current !== null) {
                $lines[] = $line;
            }
        }
        $close();
    }
    return $cases;
}

$cases = read_cases(getenv('ZUD_TEST_CASES'));

// One service answers every case: a method's replies in case order, one per call.
$work = sys_get_temp_dir() . '/zud-phpt-cases-' . getmypid();
mkdir($work);
// Cases that write files (the exports) write them relative to the current directory.
chdir($work);
$replies = [];
foreach ($cases as $case) {
    if (isset($case['sections']['reply'])) $replies[] = $case['sections']['reply'];
}
file_put_contents("$work/scenario.json", '{"methods": [' . implode(",\n", $replies) . ']}');
$service = proc_open([getenv('ZUD_TEST_SERVICE'), '--scenario', "$work/scenario.json",
    '--cert', getenv('ZUD_TEST_SERVER_CERT'), '--key', getenv('ZUD_TEST_SERVER_KEY')],
    [1 => ['pipe', 'w'], 2 => ['file', "$work/service.log", 'w']], $pipes);
register_shutdown_function(function () use ($service, $work) {
    proc_terminate($service);
    proc_close($service);
    array_map('unlink', glob("$work/*"));
    rmdir($work);
});
$port = (int) fgets($pipes[1]);
if ($port === 0) die("the test service did not start:\n" . file_get_contents("$work/service.log"));

$client = new zud_adevoded_client('127.0.0.1', $port, getenv('ZUD_TEST_CERT'));
foreach ($cases as $case) {
    $op = $case['operation'];
    $s = $case['sections'];
    try {
        $out = (new ReflectionMethod($client, $op))->getNumberOfParameters() > 0
            ? $client->$op($s['params']) : $client->$op();
    } catch (Exception $e) {
        $out = 'exception ' . $e->getMessage();
    }
    $want = isset($s['result']) ? $s['result'] : 'exception ' . $s['error'];
    if ($out !== $want) echo "{$case['where']}\n  got:  $out\n  want: $want\n";
}
echo "done\n";
?>
--EXPECT--
done
