--TEST--
A method on an object without a client throws the null-client error
--FILE--
<?php
class Sub extends zud_adevoded_client {
    public $a = 1;
    public array $b = [2];
    public function __construct() {}
}
$objects = [
    (new ReflectionClass('zud_adevoded_client'))->newInstanceWithoutConstructor(),
    new Sub(),
];
foreach ($objects as $c) {
    foreach (['list_boreholes', 'get_borehole_count'] as $m) {
        try {
            $c->$m('{"credentials": ["u", [], null]}');
        } catch (Exception $e) {
            echo get_class($e), ' ', $e->getCode(), ' ', $e->getMessage(), "\n";
        }
    }
}
var_dump($objects[1]->a, $objects[1]->b);
unset($objects);
echo "freed\n";
?>
--EXPECT--
Exception 0 {"kind":"InvalidArgument","message":"client is a nullptr"}
Exception 0 {"kind":"InvalidArgument","message":"client is a nullptr"}
Exception 0 {"kind":"InvalidArgument","message":"client is a nullptr"}
Exception 0 {"kind":"InvalidArgument","message":"client is a nullptr"}
int(1)
array(1) {
  [0]=>
  int(2)
}
freed
