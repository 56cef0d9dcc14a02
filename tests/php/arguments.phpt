--TEST--
Wrong argument counts and types raise the engine's own errors
--FILE--
<?php
function attempt(callable $f) {
    try {
        $f();
        echo "no error\n";
    } catch (Throwable $e) {
        echo get_class($e), ': ', $e->getMessage(), "\n";
    }
}
attempt(fn() => new zud_adevoded_client('localhost'));
attempt(fn() => new zud_adevoded_client('localhost', 1, null, null, 5));
attempt(fn() => new zud_adevoded_client([], 1));
attempt(fn() => new zud_adevoded_client('localhost', []));
attempt(fn() => new zud_adevoded_client('localhost', 'x'));
attempt(fn() => new zud_adevoded_client('localhost', 1, []));
attempt(fn() => new zud_adevoded_client('localhost', 1, null, new stdClass));

$c = (new ReflectionClass('zud_adevoded_client'))->newInstanceWithoutConstructor();
attempt(fn() => $c->list_boreholes([]));
attempt(fn() => $c->list_boreholes(null));
attempt(fn() => clone $c);

// Every method with json_params wants exactly one argument; one without
// parameters reads none and ignores extra ones.
foreach ((new ReflectionClass($c))->getMethods() as $method) {
    $m = $method->getName();
    if ($m === '__construct') continue;
    $with_params = $method->getNumberOfParameters() > 0;
    $calls = $with_params ? [[], ['{}', '{}']] : [['extra'], ['extra', 2]];
    foreach ($calls as $args) {
        try {
            $c->$m(...$args);
            $text = 'no error';
        } catch (Throwable $e) {
            $text = get_class($e) . ': ' . $e->getMessage();
        }
        $want = $with_params
            ? "ArgumentCountError: zud_adevoded_client::$m() expects exactly 1 argument, " . count($args) . ' given'
            : 'Exception: {"kind":"InvalidArgument","message":"client is a nullptr"}';
        if ($text !== $want) echo "$m with ", count($args), " arguments: $text\n";
    }
}
echo "done\n";
?>
--EXPECTF--
ArgumentCountError: zud_adevoded_client::__construct() expects at least 2 arguments, 1 given
ArgumentCountError: zud_adevoded_client::__construct() expects at most 4 arguments, 5 given
TypeError: zud_adevoded_client::__construct(): Argument #1 ($host) must be of type string, array given
TypeError: zud_adevoded_client::__construct(): Argument #2 ($port) must be of type int, array given
TypeError: zud_adevoded_client::__construct(): Argument #2 ($port) must be of type int, string given
TypeError: zud_adevoded_client::__construct(): Argument #3 ($cert_file) must be of type ?string, array given
TypeError: zud_adevoded_client::__construct(): Argument #4 ($proxy) must be of type ?string, stdClass given
TypeError: zud_adevoded_client::list_boreholes(): Argument #1 ($json_params) must be of type string, array given

Deprecated: zud_adevoded_client::list_boreholes(): Passing null to parameter #1 ($json_params) of type string is deprecated in %s on line %d
Exception: {"kind":"InvalidArgument","message":"client is a nullptr"}
Error: Trying to clone an uncloneable object of class zud_adevoded_client
done
