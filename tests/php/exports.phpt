--TEST--
The exports write the streamed archive into the directory and return its path with the records; a gRPC status is thrown as the JSON error and leaves an earlier archive as it was
--SKIPIF--
<?php if (!getenv('ZUD_TEST_PORT') || !getenv('ZUD_TEST_FAILING_PORT')) die('skip no test service'); ?>
--FILE--
<?php
$host = getenv('ZUD_TEST_HOST');
$cert = getenv('ZUD_TEST_CERT');
$dir = sys_get_temp_dir() . '/zud-phpt-exports-' . getmypid();
mkdir($dir);
$credentials = '{"kiv_user": "u", "kiv_groups": ["g"], "web_user": null}';
$requests = [
    'export_las' => ['borehole-las-export.zip', json_encode([$dir, [['b1', false, false, true, ['GR']]]]) ],
    'export_csv' => ['borehole-csv-export.zip', json_encode([$dir, ['b1']])],
    'export_all' => ['borehole-export.zip', json_encode([$dir, [['b1', true, []]]])],
];

$good = new zud_adevoded_client($host, (int) getenv('ZUD_TEST_PORT'), $cert);
$failing = new zud_adevoded_client($host, (int) getenv('ZUD_TEST_FAILING_PORT'), $cert);
foreach ($requests as $method => [$file, $request]) {
    // The credentials go in as the third element of the array form.
    $params = substr($request, 0, -1) . ",$credentials]";
    echo "$method\n";
    echo '  ', str_replace($dir, 'DIR', $good->$method($params)), "\n";
    echo '  file: ', bin2hex(file_get_contents("$dir/$file")), "\n";
    try {
        $failing->$method($params);
        echo "  no error\n";
    } catch (Exception $e) {
        echo '  ', get_class($e), ' ', $e->getCode(), ' ', $e->getMessage(), "\n";
    }
    echo '  file after the failure: ', bin2hex(file_get_contents("$dir/$file")), "\n";
}
echo implode(' ', scandir($dir)), "\n";
array_map('unlink', glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
export_las
  {"path_to_zip":"DIR/borehole-las-export.zip","metadata":[{"borehole_id":"b1","path_in_zip":"b1.las","is_original":false,"includes_strat":false,"includes_litho":true,"included_logs":["GR"]}],"missing_las_exports":[{"borehole_id":"b2","log":"RES","not_all_original_rights":true}]}
  file: 504b0304000102ff
  Exception 0 {"kind":"InvalidArgument","message":"no LAS for \"b1\""}
  file after the failure: 504b0304000102ff
export_csv
  {"path_to_zip":"DIR/borehole-csv-export.zip","metadata":[{"borehole_id":"b1","basic_data_path_in_zip":"b1.csv","layer_path_in_zip":"","directional_path_in_zip":null}]}
  file: 637376
  Exception 0 {"kind":"NotFound","message":"no CSV"}
  file after the failure: 637376
export_all
  {"path_to_zip":"DIR/borehole-export.zip","metadata":[{"borehole_id":"b1","las_metadata":[{"path_in_zip":"b1.las","is_original":true,"included_logs":[]}],"basic_data_path_in_zip":"","layer_path_in_zip":null,"directional_path_in_zip":null}],"missing_las_exports":[]}
  file: 616c6c2d64617461
  Exception 0 {"kind":"Internal","message":"gone away"}
  file after the failure: 616c6c2d64617461
. .. borehole-csv-export.zip borehole-export.zip borehole-las-export.zip
